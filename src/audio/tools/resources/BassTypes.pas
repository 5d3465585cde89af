// The audio engine's types and constants for scripts (TPSImport_BassTypes).
// Ordinals and set bits are those of the native types of the same names.
// HSTREAM is a channel as scripts hold it: a number that stands for one of the
// sound layer's channels while it exists; 0 is none.

const
  BASS_FILE_CLOSE: LongInt = 0;
  BASS_FILE_READ: LongInt = 1;
  BASS_FILE_LEN: LongInt = 3;
  BASS_FILE_SEEK: LongInt = 4;
  DefaultBassDeviceOptions: LongInt = 5;

type
  HSTREAM = cardinal;
  TBassDeviceOption = ( bdoForceMultichannel, bdoIgnoreSpeakers, bdoSampleSoftware, bdoSoftwareMixing,
    bdoMultichannelSoftwareMixing, bdoSampleFloat, bdoStreamPrescan, bdoPitching, bdoKeepOpen );
  TBassNativeDeviceOptions = set of TBassDeviceOption;
  TAudioMode = ( amMono, amStereo, amJointStereo );
  TEncoderStereoMode = ( esmMono, esmStereo, esmLRStereo, esmMSStereo, esmDualMono );
  TEncoderFileFormat = ( effMP3, effOggVorbis, effWAV16, effWAV32 );

// The exception class EBassAudio (parent Exception), the class of the sound
// layer's failures, is declared by the import itself beside these.
