// The D.MAX function of scripts (TDMAXScriptPlugin): the iIndex-th D.MAX
// remote of the remote controller, counted from 0.

function DMAXRemote(iIndex: integer): IDMAXRemote;
