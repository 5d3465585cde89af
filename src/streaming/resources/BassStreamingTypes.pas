// The streaming types of scripts (TPSImport_BassStreamingTypes); ordinals
// and set bits are those of the native types of the same names.

const
  DefaultEncoderOptions: LongInt = 0;

type
  TBassStreamingFormat = ( sfMP3, sfOggVorbis );
  TEncoderState = ( esConnected, esDisconnected );
  TEncoderConnectionState = ( ecsConnected, ecsConnecting, ecsDisconnected, ecsError );
  TEncoderOption = ( eoLinkOnAir, eoSampleFloat );
  TEncoderOptions = set of TEncoderOption;
