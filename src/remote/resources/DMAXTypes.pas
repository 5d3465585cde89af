// The D.MAX types of scripts: the keys and the range of console channels.

const
  DMAX_INPUT_MIN: LongInt = 1;
  DMAX_INPUT_MAX: LongInt = 32;

type
  TDMAXKey = ( dkFader, dkPFL, dkNext );
