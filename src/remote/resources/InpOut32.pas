// The parallel port registers for scripts (TPSImport_InpOut32Interface):
// IOPort gives the register at an address.

type
  IIOPort = interface(IUnknown) ['{428CE516-C168-4C44-A468-D482D12355CC}']
    function Read: byte;
    procedure Write(iValue: byte);
    procedure WriteAND(iValue: byte);
    procedure WriteOR(iValue: byte);
    procedure WriteXOR(iValue: byte);
  end;

function IOPort(iPort: word): IIOPort;
