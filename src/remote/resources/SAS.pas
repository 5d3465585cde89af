// The SAS function of scripts (TSASScriptPlugin): the iIndex-th SAS remote
// of the remote controller, counted from 0.

function SASRemote(iIndex: integer): ISASRemote;
