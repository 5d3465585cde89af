// The streaming function of scripts (TBassStreamingScriptPlugin): the
// encoder of the streaming module.

function Encoder: IBassStreamingEncoder;
