/*
 * Checks display rules by input and output: initials for a name, whether an address counts as a
 * picture, toolbar colours for a state, and text with its emoji wrapped in a font tag. Three of
 * the four tests are driven by tables. Only toolbarColors sets shared state, by applying the
 * default palette before it asks for a colour.
 */
#include "core/AppPalette.h"
#include "core/EmojiText.h"
#include "core/ViewRules.h"
#include "support/TestSupport.h"

class SharedViewRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "   "
                               << "?";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("one lower-case word") << "anna"
                                             << "A";
        QTest::newRow("two words") << "anna berg"
                                   << "AB";
        QTest::newRow("three words use first and last") << "Anna Maria Berg"
                                                        << "AB";
        // Any run of white space parts two words, and blanks at the ends must not count as empty
        // words, or the first and last initials would be missing.
        QTest::newRow("tab and several spaces") << " anna\t  \n berg "
                                                << "AB";
        QTest::newRow("non-Latin") << "Ψάρης Όμηρος"
                                   << "ΨΌ";
        // This emoji takes two UTF-16 units, so an initial cut as a single QChar would be half a
        // surrogate pair.
        QTest::newRow("emoji stays whole") << "\U0001F600 smile"
                                           << "\U0001F600S";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(avatarInitials(name), expected);
    }

    void groupAlwaysShowsG()
    {
        ViewRules rules;
        // The true flag marks a group, and the name no longer matters. Even an empty one gives G,
        // where avatarInitials gives a question mark.
        QCOMPARE(rules.initialsFor(QStringLiteral("Anna Berg"), true), QStringLiteral("G"));
        QCOMPARE(rules.initialsFor(QString(), true), QStringLiteral("G"));
        // An address of blanks counts as none, while blanks around a real one do no harm.
        QVERIFY(!rules.hasPicture(QStringLiteral("   ")));
        QVERIFY(rules.hasPicture(QStringLiteral(" https://x.test/a.png ")));
    }

    void toolbarColors_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<bool>("tinted");
        // Read from AppColors and not written out as numbers, so these rows follow a change of the
        // brand colours: primary on light, accent on dark.
        const QColor brandLight = AppColors().primary;
        const QColor brandDark = AppColors().accent;
        // The disabled colours are the inactive ones of the same theme at 38 percent opacity.
        QColor disabledLight(0x71, 0x71, 0x7A);
        disabledLight.setAlphaF(0.38f);
        QColor disabledDark(0xA1, 0xA1, 0xAA);
        disabledDark.setAlphaF(0.38f);
        QTest::newRow("active light") << true << true << false << brandLight << true;
        QTest::newRow("active dark") << true << true << true << brandDark << true;
        QTest::newRow("inactive light") << false << true << false << QColor(0x71, 0x71, 0x7A) << false;
        QTest::newRow("inactive dark") << false << true << true << QColor(0xA1, 0xA1, 0xAA) << false;
        // Disabled wins over active: the icon gets neither the brand colour nor a tinted
        // background.
        QTest::newRow("disabled although active") << true << false << false << disabledLight << false;
        QTest::newRow("disabled dark") << false << false << true << disabledDark << false;
    }
    void toolbarColors()
    {
        QFETCH(bool, active);
        QFETCH(bool, enabled);
        QFETCH(bool, dark);
        QFETCH(QColor, icon);
        QFETCH(bool, tinted);
        // Applied for every row, so the colours do not depend on what ran before.
        applyPalette(AppColors::defaults());
        ViewRules rules;
        // rgba() brings both colours down to 8 bits a channel, so 0.38 is compared as alpha 97 and
        // rounding beyond that does not matter.
        QCOMPARE(rules.toolbarIconColor(active, enabled, dark).rgba(), icon.rgba());
        // Checks just whether a tint is visible, not which colour it has.
        QCOMPARE(rules.toolbarBackground(active, enabled, dark).alpha() > 0, tinted);
    }

    void emojiRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString open = QStringLiteral("<font face=\"Noto Color Emoji\">");
        const QString close = QStringLiteral("</font>");
        QTest::newRow("plain text escaped") << "a < b & \"c\" > 'd'"
                                            << "a &lt; b &amp; &quot;c&quot; &gt; &#39;d&#39;";
        QTest::newRow("markup is not markup") << "<b>bold</b>"
                                              << "&lt;b&gt;bold&lt;/b&gt;";
        // A carriage return with its line feed is one break, not two.
        QTest::newRow("line breaks") << "one\r\ntwo"
                                     << "one<br>two";
        QTest::newRow("one emoji") << "hi \U0001F600!"
                                   << "hi " + open + "\U0001F600" + close + "!";
        // Thumb, skin tone, heart and variation selector form one run and share a single font tag.
        // A tag between thumb and skin tone would part the modifier from its base.
        QTest::newRow("run of emoji") << "\U0001F44D\U0001F3FD\u2764\uFE0F"
                                      << open + "\U0001F44D\U0001F3FD\u2764\uFE0F" + close;
        // The joiner 200D belongs to the run. Cut there, the family would show as three separate
        // people.
        QTest::newRow("zwj family") << "\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                    << open + "\U0001F468\u200D\U0001F469\u200D\U0001F467" + close;
        QTest::newRow("flag") << "\U0001F1E9\U0001F1EA" << open + "\U0001F1E9\U0001F1EA" + close;
        // The digit 1 counts as emoji only because FE0F and 20E3 follow it; the 2 further on stays
        // plain text.
        QTest::newRow("keycap") << "call 1\uFE0F\u20E3 or 2"
                                << "call " + open + "1\uFE0F\u20E3" + close + " or 2";
        QTest::newRow("plain digits and copyright") << "(c) 2024 \u00A9"
                                                    << "(c) 2024 \u00A9";
        // Between two letters the joiner joins no emoji, so it must not open a run.
        QTest::newRow("lone joiner stays text") << "a\u200Db"
                                                << "a\u200Db";
    }
    void emojiRuns()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(emojiStyledText(text), expected);
    }
};

PARLOHAUS_TEST(SharedViewRulesTest)

#include "SharedViewRulesTest.moc"
