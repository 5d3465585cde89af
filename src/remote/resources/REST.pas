// The REST command function of scripts (TRESTScriptPlugin): sends a command
// to the "/execute" route of another instance.

procedure RESTExecuteCommand(iURL, iCommand: string);
