/*
 * Builds the exception texts of script failures; a run-time error's text carries row and column
 * but not the file, which stays in Pos().
 */
#include "script/script_error.h"

namespace korvandi {

std::string TScriptMessage::Format() const
{
    return "[Error] " + Pos.File + "(" + std::to_string(Pos.Row) + ":" + std::to_string(Pos.Col) + "): " + Text;
}

static std::string JoinMessages(const std::vector<TScriptMessage>& iMessages)
{
    std::string text;
    for (const TScriptMessage& message : iMessages)
        text += message.Format() + "\n\r";
    return text;
}

// The base is initialized first, so the text is joined before iMessages is moved away.
EScriptCompileError::EScriptCompileError(std::vector<TScriptMessage> iMessages)
    : Exception(JoinMessages(iMessages)), fMessages(std::move(iMessages))
{
}

EScriptRuntimeError::EScriptRuntimeError(const TScriptPos& iPos, const std::string& iText)
    : Exception("Runtime error: (" + std::to_string(iPos.Row) + "," + std::to_string(iPos.Col) + ") " + iText),
      fPos(iPos), fText(iText)
{
}

} // namespace korvandi
