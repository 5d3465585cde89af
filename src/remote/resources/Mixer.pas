// The mixer functions of scripts (TMixerScriptPlugin). IMixer is the core
// interfaces' declaration.

function MixerCount: integer;
function Mixer(iIndex: integer): IMixer;
