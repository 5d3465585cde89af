// The HTTP request functions of scripts (THTTPScriptPlugin), each bound to
// the plug-in's member of the same name.

function HTTPGet(iURL: string): string;
procedure HTTPGetAsync(iURL: string);
function HTTPPost(iURL: string; iData: string): string;
procedure HTTPPostAsync(iURL: string; iData: string);
function HTTPPostRaw(iURL: string; iContentType: string; iData: string): string;
procedure HTTPPostRawAsync(iURL: string; iContentType: string; iData: string);
