// The functions of Variants: the two values without a value and their tests,
// and a Variant's text (empty for Null). Every script has them. Each is
// bound to the C++ function of the same name.

function Null: Variant;
function Unassigned: Variant;
function VarIsNull(const V: Variant): Boolean;
function VarIsEmpty(const V: Variant): Boolean;
function VarToStr(const V: Variant): string;

// A Variant's type code: one of the var constants.
type
  TVarType = Word;

const
  varEmpty: Word = $0000;
  varNull: Word = $0001;
  varSmallint: Word = $0002;
  varInteger: Word = $0003;
  varSingle: Word = $0004;
  varDouble: Word = $0005;
  varCurrency: Word = $0006;
  varDate: Word = $0007;
  varOleStr: Word = $0008;
  varDispatch: Word = $0009;
  varError: Word = $000A;
  varBoolean: Word = $000B;
  varVariant: Word = $000C;
  varUnknown: Word = $000D;
  varShortInt: Word = $0010;
  varByte: Word = $0011;
  varWord: Word = $0012;
  varLongWord: Word = $0013;
  varInt64: Word = $0014;
  varStrArg: Word = $0048;
  varString: Word = $0100;
  varAny: Word = $0101;
  varUString: Word = $0102;
  varTypeMask: Word = $0FFF;
  varArray: Word = $2000;
  varByRef: Word = $4000;

function VarType(const V: Variant): TVarType;
