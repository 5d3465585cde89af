// IMixer as the core interfaces declare it to scripts. Only the method table
// of the objects behind it is taken from here: the mixer plug-in does not
// declare the interface itself.

type
  IMixer = interface(IUnknown) ['{0AD3C19F-C51E-4A0B-8A82-04BBFC8EA30F}']
    function GetProductName: string;
    function GetDestinationCount: integer;
    procedure Mute(iDestination, iConnection: integer);
    procedure Unmute(iDestination, iConnection: integer);
    function IsMuted(iDestination, iConnection: integer): boolean;
    procedure GetVolume(iDestination, iConnection: integer; var oLeft, oRight: integer);
    procedure SetVolume(iDestination, iConnection: integer; iLeft, iRight: integer);
  end;
