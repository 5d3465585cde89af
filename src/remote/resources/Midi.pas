// The MIDI output functions of scripts (TMidiScriptPlugin). The outputs they
// open are kept by device number for the whole process.

procedure MidiOutOpen(iDevice: integer);
procedure MidiOutClose(iDevice: integer);
procedure MidiOut(iDevice: integer; iStatus, iData1, iData2: byte);
procedure MidiOutSysEx(iDevice: integer; iData: string);
procedure MidiOutListDevices;
function midiOutGetNumDevs: cardinal;
