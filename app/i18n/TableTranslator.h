#pragma once

#include <QTranslator>

// Answers every tr()/qsTr() call whose source text is a translation key with
// the key's text in the current UI locale. Any other source text, and every
// text while no UI locale is set, is left to Qt, which then shows the source
// text itself.
class TableTranslator : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(
        const char *context, const char *sourceText, const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
