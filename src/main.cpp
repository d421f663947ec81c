/*
 * Assembles the program's startup parts (the context and shell builders, the dialog, file-system,
 * process and updater plug-ins, and the embedded asset table) and hands them all to shell start in
 * one move.
 */
#include "context/application_context.hpp"
#include "platform/gtk/dialog_plugin.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/plugins/process_plugin.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "shell/startup.hpp"

int main() {
  qv::shell::StartupParts parts;
  parts.build_context = qv::context::build_application_context;
  parts.build_shell = qv::gtk::build_shell;
  parts.plugins.push_back(qv::gtk::make_dialog_plugin());
  parts.plugins.push_back(qv::plugins::make_fs_plugin());
  parts.plugins.push_back(qv::plugins::make_process_plugin());
  parts.plugins.push_back(qv::plugins::make_updater_plugin());
  parts.asset_table = qv::context::embedded_asset_table;
  qv::shell::start(std::move(parts));
}
