// The smallest adapter factory: "launch" starts `holloway --dap` in the game folder (the host is its own
// debug adapter, on standard input and output); "attach" connects to a host started with
// --debug_port=N, on 127.0.0.1 only.
'use strict';
const vscode = require('vscode');

function activate(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('holloway', {
    createDebugAdapterDescriptor(session) {
      const config = session.configuration;
      if (config.request === 'attach') {
        return new vscode.DebugAdapterServer(Number(config.port), '127.0.0.1');
      }
      const folder = session.workspaceFolder ? session.workspaceFolder.uri.fsPath : undefined;
      const args = ['--dap', ...(Array.isArray(config.args) ? config.args : [])];
      return new vscode.DebugAdapterExecutable(config.program || 'holloway', args, { cwd: config.cwd || folder });
    },
  }));
}

function deactivate() {}

module.exports = { activate, deactivate };
