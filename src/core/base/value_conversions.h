#pragma once

// How values the whole system shares become text and back: on/off, numbers,
// colours, byte sets, decibels, the week hour grid, "base64:" values, URL
// encoding, data-folder paths and the version text. All functions are
// reentrant. Numbers are written with "." and never follow the locale.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/interface.h"
#include "platform/exception.h"

namespace korvandi {

// A text that is not a valid number, colour or byte set.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A colour: red in the lowest byte, green in the second, blue in the third.
// Negative values name system colours of the user interface (index in the low byte).
using TColor = int32_t;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);

// A set of the numbers 0-255.
using TByteSet = std::bitset<256>;

// 7 x 24 hours, Monday first (ISO order), hours 0-23.
using TWeekHours = std::array<std::array<bool, 24>, 7>;

// The decibel value that stands for silence.
inline constexpr float MIN_DB = -999.0f;

// The random id of an observable object.
using TObjectID = int64_t;

inline constexpr std::string_view kOn = "on";
inline constexpr std::string_view kOff = "off";
inline constexpr std::string_view kBase64Prefix = "base64:";
// Data-folder paths are written with "/" and read with either separator.
inline constexpr std::string_view kDataFolderMacro = "$DATAFOLDER/";
inline constexpr std::string_view kDataFolderMacroBackslash = "$DATAFOLDER\\";
inline constexpr std::string_view kInvalidByteSetFormat = "Invalid ByteSet Format";

std::string BoolToOnOff(bool iValue);
// True for exactly "on", false for exactly "off" (letter case matters), else iDefault.
bool OnOffToBool(std::string_view iText, bool iDefault);

// Integer texts: optional leading blanks, a sign, then decimal digits, or
// hexadecimal digits after "$" or "0x". Hexadecimal up to 32 (64) bits wraps
// into the signed range. Nothing may follow the digits.
bool TryStrToInt(std::string_view iText, int32_t& oValue);
bool TryStrToInt64(std::string_view iText, int64_t& oValue);
int32_t StrToIntSafe(std::string_view iText, int32_t iDefault);
// Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view iText);
int64_t StrToInt64Safe(std::string_view iText);

// "." and "," are both taken as the decimal separator. Raises EConvertError.
double StrToFloatAnySeparator(std::string_view iText);
// The same for a single; a number beyond its range raises too.
float StrToSingleAnySeparator(std::string_view iText);
double StrToFloatSafe(std::string_view iText, double iDefault);

// Decimal text padded with "0" to at least iWidth characters; a sign stays in front ("-005").
std::string IntToStrZeroPad(int iWidth, int64_t iValue);

// Each byte as two upper-case hexadecimal digits, separated by one blank.
std::string StrToHexDump(std::string_view iText);

// Bytes outside 33-126 and blank, "#", "%", "&", "*", "+", "/", "<", ">", "[", "]"
// become "%" and two upper-case hexadecimal digits (applied to the UTF-8 bytes).
std::string PercentEncode(std::string_view iText);

// "base64:" and the Base64 form of the bytes, on one line.
std::string EncodeBase64Value(std::string_view iText);
// Decodes a text beginning with exactly "base64:" (characters outside the Base64
// alphabet, line breaks among them, are skipped); any other text is returned unchanged.
std::string DecodeBase64Value(std::string_view iText);
// Plain Base64 (no line breaks) and its lenient decoding.
std::string EncodeBase64(std::string_view iBytes);
std::string DecodeBase64(std::string_view iText);

// "#RRGGBB" (further characters ignored) or an integer text (decimal, or hex
// after "$"); iDefault when no integer. A malformed "#" text raises EConvertError.
TColor StrToColorSafe(std::string_view iText, TColor iDefault);
// "#" and red, green, blue as upper-case hexadecimal; system colours are resolved first.
std::string ColorToHTMLStr(TColor iColor);
// The RGB value of a colour: system colours through the resolver, others unchanged.
TColor ColorToRGB(TColor iColor);
// The GUI installs a resolver for system colours (index 0-30); nullptr restores
// the built-in table of common defaults.
using TSystemColorResolver = TColor (*)(int iIndex);
void SetSystemColorResolver(TSystemColorResolver iResolver);

// "1, 3-5, 7". Parsing clears oSet first; on a failure it holds the numbers read
// before the failing piece. Raises EConvertError with "Invalid ByteSet Format", or
// ERangeError for a single number above 255.
void StrToByteSet(std::string_view iText, TByteSet& oSet);
TByteSet StrToByteSet(std::string_view iText);
std::string ByteSetToStr(const TByteSet& iSet);

float DBToLinear(float iDB);
float LinearToDB(float iGain);

std::string WeekHoursToStr(const TWeekHours& iHours);
TWeekHours StrToWeekHours(std::string_view iText, bool iDefault);

// Lower-case hexadecimal MD5 digest of the bytes.
std::string MD5OfString(std::string_view iText);
// The same digest in upper-case hexadecimal, as hashes of items and data are kept.
std::string MD5OfStringUpper(std::string_view iText);

// General decimal form with at most 15 significant digits and no trailing
// zeros; the exponent is written as "E" with its sign only when negative
// ("1E20", "1.5E-7").
std::string FloatToStr(double iValue, char iDecimalSeparator = '.');

// 1 for http:, https: and ftp: URLs, 2 for "dbserver:", 0 otherwise (case ignored).
int GetURLKind(std::string_view iText);
// iText with the user name and password left out of every URL in it
// ("scheme://user:password@host/path" becomes "scheme://host/path"), for
// texts shown or logged. As the network clients read a URL, the credentials
// end at the last "@" before the path, query or fragment.
std::string HideURLCredentials(std::string_view iText);

// A new random GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string CreateGUIDString();
bool SameGUID(const TGUID& iA, const TGUID& iB);
// 16 upper-case hexadecimal digits.
std::string ObjectIDToStr(TObjectID iID);

// iDataFolder is the data folder with a trailing path delimiter. A path inside it
// is written as "$DATAFOLDER/" and the rest; both "$DATAFOLDER\" and
// "$DATAFOLDER/" expand back, the backslashes after "$DATAFOLDER\" turned
// into "/" (such a path comes from a system that separates with them).
std::string MakeDataFolderPath(std::string_view iDataFolder, std::string_view iPath);
std::string ExpandDataFolderPath(std::string_view iDataFolder, std::string_view iPath);

// The file name without its folder and its extension.
std::string ExtractFileNameNoExt(std::string_view iPath);

// "%d.%d" major and minor; with iWithRelease ".%d" release, and with both flags " Build %d".
std::string FormatVersionString(int iMajor, int iMinor, int iRelease, int iBuild, bool iWithBuild,
                                bool iWithRelease);

} // namespace korvandi
