// The RM4200D types of scripts (TPSImport_RM4200DTypes).

const
  MAX_RM4200D_ADDRESS: LongInt = 4095;

type
  TCommunicationMode = ( cmSerial, cmTCP );
