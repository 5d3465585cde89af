// The RM4200D function of scripts (TDHDScriptPlugin): the iIndex-th RM4200D
// remote of the remote controller, counted from 0.

function RM4200DRemote(iIndex: integer): IRM4200DRemote;
