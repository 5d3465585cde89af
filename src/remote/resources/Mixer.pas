// The mixer functions of scripts (TMixerScriptPlugin).

function MixerCount: integer;
