#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The QML side of the translation lookup (module Parlohaus.I18n).
//
// Texts: write the translation key as the source text of qsTr(); the
// application's translator answers it from the current table, and a language
// switch re-evaluates every binding that called qsTr(), at once:
//
//     import Parlohaus.I18n
//     Label { text: qsTr("write_reply") }
//     Label { text: qsTr("desktop_" + root.feature) }   // a key formed at run time
//
// Placeholders: fill the looked-up text with I18n.fill(), keeping qsTr() inside
// the binding so that the binding follows a switch. Parameters are filled in
// the object's own key order:
//
//     Label { text: I18n.fill(qsTr("live_now"), { duration: root.duration }) }
//     Label {
//         text: I18n.fill(qsTr("blocked_users_count"), {
//             count: root.count,
//             userLabel: root.count === 1 ? qsTr("blocked_user_singular") : qsTr("blocked_user_plural")
//         })
//     }
//
// Right to left: a language switch mirrors the content of every Quick window
// (LayoutMirroring on the window's root item, inherited by every item and
// popup), so views need nothing of their own; Text items align by their own
// text's direction. I18n.rtl serves items that draw direction-dependent
// content (I18n.layoutDirection gives the same as Qt.LeftToRight or
// Qt.RightToLeft, for items that take a direction), and an
// item outside any window mirrors with
//
//     LayoutMirroring.enabled: I18n.rtl
//     LayoutMirroring.childrenInherit: true
//
// C++: an object that exposes a translated text as a property connects to
// I18n::instance()'s languageChanged() signal.
class I18n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The code of the language that answers for the current UI locale ("en",
    // "pt_BR"), and the UI locale itself ("pt_BR", "de").
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged FINAL)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged FINAL)
    Q_PROPERTY(bool rtl READ rtl NOTIFY languageChanged FINAL)
    // Qt.LeftToRight or Qt.RightToLeft (an int, as QML sees the enum).
    Q_PROPERTY(int layoutDirection READ layoutDirectionValue NOTIFY languageChanged FINAL)
    // The supported languages in list order: maps with code, nativeName,
    // englishName, locale ("pt_BR") and tag.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT FINAL)

public:
    static I18n *instance();
    // The QML engine's singleton: the process-wide instance. Attaches the
    // engine to the lookup, so a switch re-evaluates its bindings.
    static I18n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString languageCode() const;
    QString localeName() const;
    bool rtl() const;
    Qt::LayoutDirection layoutDirection() const;
    QVariantList languages() const;

    // `text` with every "@name" replaced by the value of the property `name`
    // of `params`, property by property in the object's order. Values are
    // turned into text as JavaScript does. Anything but an object leaves the
    // text as it is. In a right-to-left language a text that starts with a
    // placeholder is marked right to left (AppTranslations::fillForDisplay).
    Q_INVOKABLE QString fill(const QString &text, const QJSValue &params) const;

    // Called by switchUiLocale().
    void notifyLanguageChanged();

signals:
    void languageChanged();

private:
    int layoutDirectionValue() const { return layoutDirection(); }
    // Not default-constructible, so that QML takes the shared instance from create().
    explicit I18n(QObject *parent) : QObject(parent) { }
};
