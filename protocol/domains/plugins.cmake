# The messages whose records live in marnox/protocol/plugins.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(plugins
  CLIENT
    229 ListPlugins list_plugins
    230 RemovePlugin remove_plugin
    231 GetPluginStatus get_plugin_status
    232 GetPluginLog get_plugin_log
    233 RenderPluginView render_plugin_view
    234 PluginViewAction plugin_view_action
    264 InspectPlugin inspect_plugin
    265 SavePlugin save_plugin
    266 RunPluginCommand run_plugin_command
  SERVER
    154 PluginRemoved plugin_removed
    155 PluginLog plugin_log
    156 PluginError plugin_error
    213 Plugins plugins
    214 PluginInspected plugin_inspected
    215 PluginSaved plugin_saved
    216 PluginStatus plugin_status
    217 PluginViewRendered plugin_view_rendered
    218 PluginCommandFinished plugin_command_finished)
