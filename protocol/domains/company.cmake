# The messages whose records live in marnox/protocol/company.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(company
  CLIENT
    190 ListCompanies list_companies
    191 DeleteCompany delete_company
    192 SetCompanyToken set_company_token
    193 GetCompanySnapshot get_company_snapshot
    194 RefreshCompany refresh_company
    195 GetCompanyThread get_company_thread
    196 PostCompanyComment post_company_comment
    197 CreateCeoThread create_ceo_thread
    198 GetCompanyDocs get_company_docs
    199 GetCompanyUsage get_company_usage
    200 SaveCompany save_company
    201 ResolveCompanyItem resolve_company_item
    202 CompanyOwnerAction company_owner_action
  SERVER
    134 CompanyActionResult company_action_result
    135 CompanyError company_error
    136 Companies companies
    137 CompanyTokenSaved company_token_saved
    138 CompanySnapshot company_snapshot
    139 CompanyThread company_thread
    140 CompanyDocs company_docs
    141 CompanyUsage company_usage)
