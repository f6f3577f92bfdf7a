// Reports, their attachments, levels and sources as a node sends them; the report filter
// as the user interface passes it (against the same text read as a node record); the
// report messages and the requests that carry a filter.
#include <gtest/gtest.h>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::protocol {
namespace report_records_test {
namespace {

using record_cases::check_cases;
using record_cases::check_messages;
using namespace fixed_ids;

const std::string kHead = s(R"("id":")", kA, R"(","source":"agent","level":"info","title":"t","body":"b",)");
const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z")";
std::string report(const std::string& more) { return "{" + kHead + kTimes + more + "}"; }

const std::string kReportOut =
    s(R"({"id":")", kA,
      R"(","node_id":null,"project_id":null,"task_id":null,"task_name":null,"run_id":null,"session_id":null,)"
      R"("source":"agent","level":"info","title":"t","body":"b","attachments":[],"tags":[],)"
      R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z","read":false,"pinned":false,)"
      R"("archived":false,"chat_id":null})");

TEST(ReportRecord, ReadAndWritten) {
  const std::string flags = R"(,"attachments":[],"read":false,"pinned":false)";
  auto out_with = [](const std::string& from, const std::string& to) {
    std::string o = kReportOut;
    o.replace(o.find(from), from.size(), to);
    return o;
  };
  check_cases<Report>({
      {report(flags), kReportOut},
      {report(flags + R"(,"task_name":null,"x":{"y":2})"), kReportOut},
      {report(flags + R"(,"archived":null)"), "!invalid type: null, expected a boolean"},
      {report(R"(,"read":false,"pinned":false)"), "!missing field `attachments`"},
      {report(R"(,"attachments":[],"pinned":false)"), "!missing field `read`"},
      {s(R"({"source":"agent","level":"info","body":"b","attachments":[],"read":false,"pinned":false,)", kTimes, "}"),
       "!missing field `id`"},
      {report(flags + R"(,"title":"again")"), "!duplicate field `title`"},
      {s(R"({"id":")", kA, R"(","source":"agent","level":"Info","title":"t","body":"b",)", kTimes + flags + "}"),
       "!unknown variant `Info`, expected one of `info`, `success`, `warning`, `error`"},
      {s(R"({"id":")", kA, R"(","source":"agent","level":{"warning":null},"title":"t","body":"b",)", kTimes + flags + "}"),
       out_with(R"("level":"info")", R"("level":"warning")")},
      // Levels and sources are names, never numbers.
      {s(R"({"id":")", kA, R"(","source":"agent","level":2,"title":"t","body":"b",)", kTimes + flags + "}"),
       "!invalid type: integer `2`, expected string or map"},
      {s(R"({"id":")", kA, R"(","source":1,"level":"info","title":"t","body":"b",)", kTimes + flags + "}"),
       "!invalid type: integer `1`, expected string or map"},
      {s(R"({"id":")", kA, R"(","source":"user","level":"info","title":"t","body":"b",)", kTimes + flags + "}"),
       "!unknown variant `user`, expected `agent` or `system`"},
      {report(flags + R"(,"created_at":"x")"), "!duplicate field `created_at`"},
      {report(R"(,"attachments":[{"id":"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB","name":"a.txt","mime":"text/plain","size":3}],"read":false,"pinned":false,"tags":["x"])"),
       out_with(R"("attachments":[],"tags":[])",
                s(R"("attachments":[{"id":")", kA, R"(","name":"a.txt","mime":"text/plain","size":3}],"tags":["x"])"))},
      {s(R"([")", kA, R"(",null,null,null,null,null,null,"agent","info","t","b",[],[],"2026-01-02T03:04:05Z","2026-01-02T03:04:05Z",false,false,false])"),
       "!invalid length 18, expected struct Report with 19 elements"},
      {"[]", "!invalid length 0, expected struct Report with 19 elements"},
      {"null", "!invalid type: null, expected struct Report"},
  });
  check_cases<ReportAttachment>({
      {s(R"([")", kA, R"(","a","m",0])"), s(R"({"id":")", kA, R"(","name":"a","mime":"m","size":0})")},
      {s(R"([")", kA, R"(","a","m"])"), "!invalid length 3, expected struct ReportAttachment with 4 elements"},
      {s(R"({"id":")", kA, R"(","name":"a","mime":"m","size":-1})"), "!invalid value: integer `-1`, expected u64"},
  });
}

const std::string kEmptyFilter =
    R"({"task_id":null,"project_id":null,"node_id":null,"levels":[],"source":null,"tag":null,"query":null,)"
    R"("since":null,"unread_only":false,"pinned_only":false,"archived":false})";

std::string filter_with(const std::string& from, const std::string& to) {
  std::string o = kEmptyFilter;
  o.replace(o.find(from), from.size(), to);
  return o;
}

// The filter from the user interface: every key optional, null only where the field is.
TEST(ReportFilter, AsArgument) {
  check_cases<ReportFilter>(
      {
          {"{}", kEmptyFilter},
          {R"({"unreadOnly":true,"taskId":"x"})", kEmptyFilter},
          {R"({"task_id":null,"source":null,"tag":null,"query":null,"since":null})", kEmptyFilter},
          {R"({"levels":["info","error"],"source":"system","pinned_only":true})",
           R"({"task_id":null,"project_id":null,"node_id":null,"levels":["info","error"],"source":"system","tag":null,)"
           R"("query":null,"since":null,"unread_only":false,"pinned_only":true,"archived":false})"},
          {R"({"since":"2024-05-01T10:00:00+02:00"})", filter_with(R"("since":null)", R"("since":"2024-05-01T08:00:00Z")")},
          {R"({"levels":"info"})", "!invalid type: string \"info\", expected a sequence"},
          {R"({"levels":["notice"]})", "!unknown variant `notice`, expected one of `info`, `success`, `warning`, `error`"},
          {R"({"levels":null})", "!invalid type: null, expected a sequence"},
          {R"({"unread_only":null})", "!invalid type: null, expected a boolean"},
          {R"({"tag":"a","tag":"b"})", "!duplicate field `tag`"},
          {R"({"node_id":"nope"})", "!UUID parsing failed: "},
          {s(R"([")", kA, R"("])"), filter_with(R"("task_id":null)", s(R"("task_id":")", kA, R"(")"))},
          {R"([null,null,null,[],null,null,null,null,false,false,false,1])", "!invalid length 12, expected fewer elements in array"},
          {R"("all")", "!invalid type: string \"all\", expected struct ReportFilter"},
      },
      /*as_argument=*/true);
  // The same surplus read as a node record names the count instead.
  check_cases<ReportFilter>({
      {R"([null,null,null,[],null,null,null,null,false,false,false,1])", "!invalid length 12, expected 11 elements in sequence"},
  });
}

TEST(ReportRequests, FilterWrittenInFull) {
  EXPECT_EQ(encode_client_message(ClientMessage(client::ListReports{ReportFilter{}, std::nullopt, 50})).value(),
            R"({"type":"list_reports","filter":)" + kEmptyFilter + R"(,"before":null,"limit":50})");
  EXPECT_EQ(encode_client_message(ClientMessage(client::MarkReportsRead{})).value(),
            R"({"type":"mark_reports_read","filter":)" + kEmptyFilter + "}");
  EXPECT_EQ(encode_client_message(ClientMessage(client::UpdateReport{Uuid::parse(kA).value()})).value(),
            s(R"({"type":"update_report","report_id":")", kA,
              R"(","title":null,"body":null,"level":null,"tags":null,"node_id":null})"));
  EXPECT_EQ(encode_client_message(ClientMessage(client::PostReport{"t", "b", ReportLevel::Warning})).value(),
            R"({"type":"post_report","title":"t","body":"b","level":"warning","task_id":null,"run_id":null,)"
            R"("session_id":null,"project_id":null,"tags":[]})");
}

TEST(ReportMessages, Decoded) {
  const std::string flags = R"(,"attachments":[],"read":false,"pinned":false)";
  check_messages({
      {R"({"type":"report_posted"})", "!missing field `report`"},
      {s(R"({"type":"report_upserted","report":)", report(flags), "}"), s(R"({"type":"report_upserted","report":)", kReportOut, "}")},
      {R"({"type":"reports_read","report_ids":[]})", R"({"type":"reports_read","node_id":null,"report_ids":[]})"},
      {R"({"type":"reports_read","node_id":null})", "!missing field `report_ids`"},
      {R"({"type":"report_list","reports":[],"unread_count":3})", R"({"type":"report_list","reports":[],"unread_count":3})"},
      {R"({"type":"report_list","reports":[],"unread_count":4294967296})",
       "!invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"report_list","reports":[],"unread_count":-1})", "!invalid value: integer `-1`, expected u32"},
      {s(R"({"type":"report_list","unread_count":1,"reports":[)", report(R"(,"read":false,"pinned":false)"), "]}"),
       "!missing field `attachments`"},
      {R"(["report_list",[]])", "!invalid length 1, expected struct variant ServerMessage::ReportList with 2 elements"},
      {R"({"type":"report_attachment_chunk","request_id":"r","offset":0,"total":3,"mime":"m","data":"YWJj"})",
       R"({"type":"report_attachment_chunk","request_id":"r","offset":0,"total":3,"mime":"m","data":"YWJj"})"},
      {R"({"type":"report_attachment_chunk","request_id":"r","offset":0,"total":3,"mime":"m","data":"YWI"})", "!Invalid padding"},
      {R"({"type":"report_attachment_chunk","request_id":"r","offset":-1,"total":3,"mime":"m","data":""})",
       "!invalid value: integer `-1`, expected u64"},
      {R"({"type":"report_attachment_chunk_error","request_id":"r","message":"gone","x":1})",
       R"({"type":"report_attachment_chunk_error","request_id":"r","message":"gone"})"},
  });
}

}  // namespace
}  // namespace report_records_test
}  // namespace marnox::protocol
