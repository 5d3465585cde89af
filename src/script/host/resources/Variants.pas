// The functions of Variants: the two values without a value and their tests,
// and a Variant's text (empty for Null). Every script has them. Each is
// bound to the C++ function of the same name.

function Null: Variant;
function Unassigned: Variant;
function VarIsNull(const V: Variant): Boolean;
function VarIsEmpty(const V: Variant): Boolean;
function VarToStr(const V: Variant): string;
