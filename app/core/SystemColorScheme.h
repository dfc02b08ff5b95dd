#pragma once

#include <QObject>

// Whether the desktop asks for dark colours. Qt 6.4 has no colour-scheme
// hint, so this reads the application palette the platform theme installs
// (a dark desktop theme gives a dark window colour); without one it is light.
class SystemColorScheme : public QObject
{
    Q_OBJECT

public:
    explicit SystemColorScheme(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    // The rule on its own: a window colour darker than its text colour.
    static bool paletteIsDark(const QPalette &palette);

signals:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    bool m_dark = false;
};
