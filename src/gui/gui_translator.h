#pragma once

// Qt's side of the program's texts: one translator that answers every Qt
// lookup (our tr() calls and the texts of Qt's own dialogs and menus) from
// the program's gettext catalogue, the one the core's Translate reads, so a
// language has one catalogue for the whole program.

#include <QTranslator>

namespace korvandi {

class TGettextTranslator final : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // The catalogue's translation of iSourceText; an empty text when it has
    // none, so that Qt keeps the source text (or asks the next translator).
    // The context and disambiguation are not part of a catalogue key.
    QString translate(const char* iContext, const char* iSourceText, const char* iDisambiguation = nullptr,
                      int iCount = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace korvandi
