// The layered story document: colours, the filter table (checked against the
// composition of its primitive matrices, computed here from the published
// constants), number reading and its clamps, the poll, music and permission
// keys, and the tolerant reading of malformed documents.
#include "stories/StoryDocument.h"
#include "StoriesTestSupport.h"

#include "chat/model/JsonRead.h"

#include <cmath>
#include <numbers>

namespace {

// Documents here are written with ' around strings, which Qt's own JSON parser does not accept, so
// they depend on StoriesTest::parse to take that form.
QJsonObject json(const char *text)
{
    return StoriesTest::parse(QByteArray(text));
}

// The filter table's rows as published, rounded to four decimals.
struct FilterRow
{
    // Ties three things together: the test row's label, the key into the composed hash and the
    // argument of storyFilterMatrix. A new table entry needs the same spelling in the hash.
    const char *name;
    // Same order as the first 15 entries of StoryColorMatrix, so the two compare index by index.
    // The offsets count in steps of 0 to 255: vivid has 128 * (1 - 1.1) = -12.8.
    std::array<double, 15> rgbRows; // red, green, blue rows: r, g, b, a, offset
};

} // namespace

// Qt Test finds the private slots through moc and runs a slot once per row of its namesake ending
// in _data. Data travels by column name, so a QFETCH variable must match its addColumn text and
// type.
class StoryDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoriesTest::installOrigin(); }

    // Taken together the rows give the rule: drop # wherever it stands, then exactly six hex
    // digits must remain. "22#c55e" leaves 22c55e and is read; "#fff" leaves three and yields the
    // caller's fallback.
    void color_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QColor>("expected");
        const QColor white = Qt::white;
        QTest::newRow("one #") << QJsonValue("#ef4444") << QColor(0xef, 0x44, 0x44);
        QTest::newRow("upper case") << QJsonValue("#3B82F6") << QColor(0x3b, 0x82, 0xf6);
        QTest::newRow("two # read as one") << QJsonValue("##22c55e") << QColor(0x22, 0xc5, 0x5e);
        QTest::newRow("# inside") << QJsonValue("22#c55e") << QColor(0x22, 0xc5, 0x5e);
        QTest::newRow("no #") << QJsonValue("a855f7") << QColor(0xa8, 0x55, 0xf7);
        QTest::newRow("3 digits") << QJsonValue("#fff") << white;
        // QColor's own name parser would accept this as alpha first, and also "#fff" and "red".
        // Expecting white for them pins the stricter rule.
        QTest::newRow("8 digits") << QJsonValue("#ff000080") << white;
        QTest::newRow("word") << QJsonValue("red") << white;
        QTest::newRow("0x and 6 digits") << QJsonValue("0xff0000") << white;
        // This row and the next two leave six characters once # is gone, so a length check lets
        // them through. QString::toInt with base 16 would accept the 0x prefix, the sign and the
        // leading blank, so the digits have to be checked one by one.
        QTest::newRow("# and 0x with 4 digits") << QJsonValue("#0x1234") << white;
        QTest::newRow("sign") << QJsonValue("#+12345") << white;
        QTest::newRow("blank inside") << QJsonValue("# 12345") << white;
        QTest::newRow("not hex") << QJsonValue("#ggggg0") << white;
        // The value has to be a JSON string; a number is not taken as a packed colour even when
        // its bits would make one.
        QTest::newRow("number") << QJsonValue(0xff0000) << white;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << white;
    }
    void color()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QColor, expected);
        const QColor got = parseStoryColor(value, Qt::white);
        // Compares the 8-bit channels with alpha. QColor's == also looks at the colour spec, which
        // does not matter here.
        QCOMPARE(got.rgba(), expected.rgba());
    }

    // The table above passes white throughout, so a fallback fixed to white would pass it.
    // Qt::transparent is black with alpha 0, which leaves alpha as the sole difference between the
    // fallback and a properly read #000000.
    void colorFallbackIsTheCallers()
    {
        QCOMPARE(parseStoryColor(QJsonValue("#fff"), Qt::transparent).alpha(), 0);
        QCOMPARE(parseStoryColor(QJsonValue("#000000"), Qt::transparent).rgba(), qRgba(0, 0, 0, 255));
    }

    void backgrounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QRgb>>("expected");
        QTest::newRow("aurora") << "aurora" << QList<QRgb>{0x6366F1, 0xA855F7, 0xEC4899};
        QTest::newRow("sunset") << "sunset" << QList<QRgb>{0xFB923C, 0xF43F5E, 0xC026D3};
        QTest::newRow("ocean") << "ocean" << QList<QRgb>{0x22D3EE, 0x0EA5E9, 0x4F46E5};
        QTest::newRow("forest") << "forest" << QList<QRgb>{0x34D399, 0x14B8A6, 0x0E7490};
        QTest::newRow("candy") << "candy" << QList<QRgb>{0xF472B6, 0xFB7185, 0xFCD34D};
        QTest::newRow("grape") << "grape" << QList<QRgb>{0xC026D3, 0x7E22CE, 0x312E81};
        QTest::newRow("peach") << "peach" << QList<QRgb>{0xFCD34D, 0xFB923C, 0xF43F5E};
        QTest::newRow("midnight") << "midnight" << QList<QRgb>{0x334155, 0x0F172A, 0x000000};
        // A name outside the set, or one in another case, gets the aurora colours, so a gradient
        // frame has three stops whatever the document says.
        QTest::newRow("unknown") << "lagoon" << QList<QRgb>{0x6366F1, 0xA855F7, 0xEC4899};
        QTest::newRow("case matters") << "Ocean" << QList<QRgb>{0x6366F1, 0xA855F7, 0xEC4899};
    }
    void backgrounds()
    {
        QFETCH(QString, name);
        QFETCH(QList<QRgb>, expected);
        const auto colors = storyBackgroundColors(name);
        // The stops are compared by position, since their order sets the gradient's direction. The
        // table omits alpha while rgba() includes it, so 0x6366F1 is raised to 0xff6366F1 first.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(colors[i].rgba(), 0xff000000u | expected[i]);
    }

    // Every named filter equals the composition of its primitives computed
    // here from the published constants, and the published composed table,
    // both to four decimals.
    void filters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<double>>("composed"); // 15 numbers; empty for the identity
        QTest::addColumn<QList<double>>("published"); // 15 numbers; empty for the identity

        using M = StoryColorMatrix;
        // Spreads a 3x3 colour block into the matrix of 4 rows by 5 columns, stored row after row.
        // Column 3, the alpha input, stays 0 from the empty initialiser, and column 4 takes the
        // same offset in the three colour rows.
        const auto rgb = [](std::array<double, 9> r, double offset) {
            M m{};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col)
                    m[row * 5 + col] = r[row * 3 + col];
                m[row * 5 + 4] = offset;
            }
            // Index 18 is row 3, column 3: alpha passes through unchanged.
            m[18] = 1;
            return m;
        };
        // At s = 1 this is the identity (0.213 + 0.787 = 1, 0.715 - 0.715 = 0) and at s = 0 it is
        // the gray matrix below. The coefficients of a row sum to 1 for any s, so neutral greys
        // keep their value.
        const auto sat = [&](double s) {
            return rgb({0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0.213 - 0.213 * s, 0.715 + 0.285 * s,
                           0.072 - 0.072 * s, 0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s},
                0);
        };
        // The offset makes 128 the fixed point: c * 128 + 128 * (1 - c) = 128. Values move away
        // from it for c above 1 and towards it below.
        const auto con = [&](double c) { return rgb({c, 0, 0, 0, c, 0, 0, 0, c}, 128 * (1 - c)); };
        const auto bri = [&](double b) { return rgb({b, 0, 0, 0, b, 0, 0, 0, b}, 0); };
        // a is the strength of the effect and k the share of the original that remains. a = 0
        // gives the identity, since 0.393 + 0.607 = 1 and 0.769 - 0.769 = 0; a = 1 gives the plain
        // sepia weights.
        const auto sep = [&](double a) {
            const double k = 1 - a;
            return rgb({0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k, 0.349 - 0.349 * k, 0.686 + 0.314 * k,
                           0.168 - 0.168 * k, 0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k},
                0);
        };
        const M gray = rgb({0.213, 0.715, 0.072, 0.213, 0.715, 0.072, 0.213, 0.715, 0.072}, 0);
        // pi / 12 is a hue rotation of 15 degrees. With an angle of 0, c = 1 and s = 0 would turn
        // the matrix below into the identity.
        const double c = std::cos(std::numbers::pi / 12), s = std::sin(std::numbers::pi / 12);
        const M hue
            = rgb({0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s,
                      0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s,
                      0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s},
                0);
        // Applied in list order: the accumulated matrix is multiplied from the left.
        const auto chain = [](std::initializer_list<M> list) {
            M acc{};
            // The accumulator starts as the identity; these are the diagonal positions of a matrix
            // with five columns. A start of zeros would wipe out the first filter.
            acc[0] = acc[6] = acc[12] = acc[18] = 1;
            for (const M &p : list) {
                M out{};
                for (int j = 0; j < 4; ++j)
                    for (int l = 0; l < 5; ++l) {
                        // Column 4 is the constant term. A fifth row of 0, 0, 0, 0, 1 is implied,
                        // so p's own offset is added once there, on top of the earlier offset
                        // carried through p. For noir, contrast gives 128 * (1 - 1.35) = -44.8 and
                        // brightness scales it to -44.8 * 0.9 = -40.32.
                        double sum = l == 4 ? p[j * 5 + 4] : 0;
                        for (int m = 0; m < 4; ++m)
                            sum += p[j * 5 + m] * acc[m * 5 + l];
                        out[j * 5 + l] = sum;
                    }
                // Assigned after the whole product is done, because the sums above still read the
                // old acc.
                acc = out;
            }
            return acc;
        };
        // Leaves out the alpha row, which filters() checks by itself.
        const auto rows = [](const M &m) { return QList<double>(m.begin(), m.begin() + 15); };

        const FilterRow table[] = {
            {"vivid",
                {1.5329, -0.3933, -0.0396, 0, -12.8, -0.1172, 1.2568, -0.0396, 0, -12.8, -0.1172, -0.3933, 1.6104, 0,
                    -12.8}},
            {"warm", {1.0361, 0.0918, 0.0455, 0, 0, 0.0626, 1.0133, 0.0369, 0, 0, 0.0311, -0.0044, 0.9772, 0, 0}},
            {"cool", {1.038, -0.2607, 0.2727, 0, 0, 0.0288, 1.1106, -0.0893, 0, 0, -0.2492, 0.1668, 1.1324, 0, 0}},
            {"mono", {0.213, 0.715, 0.072, 0, 0, 0.213, 0.715, 0.072, 0, 0, 0.213, 0.715, 0.072, 0, 0}},
            {"noir",
                {0.2588, 0.8687, 0.0875, 0, -40.32, 0.2588, 0.8687, 0.0875, 0, -40.32, 0.2588, 0.8687, 0.0875, 0,
                    -40.32}},
            {"fade",
                {0.8022, 0.1361, 0.0137, 0, 21.504, 0.0406, 0.8977, 0.0137, 0, 21.504, 0.0406, 0.1361, 0.7753, 0,
                    21.504}},
            {"vintage",
                {0.5971, 0.4284, 0.1008, 0, 6.4, 0.1917, 0.7741, 0.091, 0, 6.4, 0.1554, 0.3179, 0.4583, 0, 6.4}},
            {"dramatic",
                {1.4907, -0.1842, -0.0185, 0, -47.104, -0.0549, 1.3614, -0.0185, 0, -47.104, -0.0549, -0.1842, 1.5271,
                    0, -47.104}},
        };
        // The order inside a chain matters wherever an offset is involved. Dramatic has -51.2 from
        // contrast, which brightness turns into -51.2 * 0.92 = -47.104; with brightness first it
        // would stay -51.2.
        const QHash<QString, M> composed{
            {"vivid", chain({sat(1.5), con(1.1)})},
            {"warm", chain({sep(0.3), sat(1.3), bri(1.05)})},
            {"cool", chain({sat(1.1), hue, bri(1.05)})},
            {"mono", chain({gray})},
            {"noir", chain({gray, con(1.35), bri(0.9)})},
            {"fade", chain({con(0.85), bri(1.12), sat(0.8)})},
            {"vintage", chain({sep(0.55), con(0.95), sat(0.9)})},
            {"dramatic", chain({con(1.4), sat(1.2), bri(0.92)})},
        };
        for (const FilterRow &row : table) {
            // A name in the table but not in the hash yields a default matrix from value(), so the
            // row fails instead of being skipped.
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << rows(composed.value(row.name))
                                    << QList<double>(row.rgbRows.begin(), row.rgbRows.end());
        }
        // Empty lists stand for the identity: filters() tests composed.isEmpty() and then expects
        // no colour change for the names in these three rows.
        QTest::newRow("empty name") << QString() << QList<double>() << QList<double>();
        QTest::newRow("unknown name") << "sparkle" << QList<double>() << QList<double>();
        QTest::newRow("case matters") << "Mono" << QList<double>() << QList<double>();
    }
    void filters()
    {
        QFETCH(QString, name);
        QFETCH(QList<double>, composed);
        QFETCH(QList<double>, published);
        const StoryColorMatrix m = storyFilterMatrix(name);
        // The alpha row always keeps alpha.
        QCOMPARE((QList<double>{m[15], m[16], m[17], m[18], m[19]}), (QList<double>{0, 0, 0, 1, 0}));
        if (composed.isEmpty()) {
            QVERIFY(isIdentityColorMatrix(m));
            // Needed before the loop, which would otherwise index into empty lists.
            return;
        }
        // Both matrices pass through this same step, so values that agree to four decimals become
        // the same double and == is enough for the composed check.
        const auto round4 = [](double v) { return std::round(v * 10000) / 10000; };
        // Entry i is row i / 5, column i % 5, which helps in reading a failure message: entry 9 is
        // the green offset.
        for (int i = 0; i < 15; ++i) {
            QVERIFY2(round4(m[i]) == round4(composed[i]),
                qPrintable(QStringLiteral("entry %1: %2 vs composed %3").arg(i).arg(m[i]).arg(composed[i])));
            // The published side is a decimal literal and not a result of round4, so a tiny
            // tolerance absorbs the difference in representation. It is far below the 0.0001 step,
            // so a wrong last digit still fails.
            QVERIFY2(std::abs(round4(m[i]) - published[i]) < 1e-9,
                qPrintable(QStringLiteral("entry %1: %2 vs published %3").arg(i).arg(round4(m[i])).arg(published[i])));
        }
    }

    void multiplyAppliesTheRightOneFirst()
    {
        // b adds 10 to red; a doubles red. a∘b: (r + 10) * 2 = 2r + 20.
        StoryColorMatrix a = identityColorMatrix(), b = identityColorMatrix();
        // Index 0 is red's coefficient on red, index 4 red's offset.
        a[0] = 2;
        b[4] = 10;
        const StoryColorMatrix ab = multiplyColorMatrices(a, b);
        QCOMPARE(ab[0], 2.0);
        QCOMPARE(ab[4], 20.0);
        // The other order gives 2r + 10. The offset differs from the 20 above, so an
        // implementation with its arguments swapped cannot pass.
        const StoryColorMatrix ba = multiplyColorMatrices(b, a);
        QCOMPARE(ba[4], 10.0);
    }

    // Covers one x and one scale per row. Expected values of 0.5 and 1.0 are the defaults for an
    // absent or unreadable number.
    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("x");
        QTest::addColumn<QJsonValue>("scale");
        QTest::addColumn<double>("expectedX");
        QTest::addColumn<double>("expectedScale");
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("text 0.25") << QJsonValue("0.25") << none << 0.25 << 1.0;
        QTest::newRow("text with blanks") << QJsonValue(" 0.75 ") << QJsonValue(" 2 ") << 0.75 << 2.0;
        // x is stored as given even outside 0 to 1, unlike scale, which is expected within 0.2 to
        // 6. The row with -1 shows the same on the low side.
        QTest::newRow("1.4 kept for the clamp to the edge") << QJsonValue(1.4) << none << 1.4 << 1.0;
        QTest::newRow("scale 10 clamps to 6") << none << QJsonValue(10) << 0.5 << 6.0;
        QTest::newRow("scale 0.05 clamps to 0.2") << none << QJsonValue(0.05) << 0.5 << 0.2;
        QTest::newRow("scale text 0.05") << none << QJsonValue("0.05") << 0.5 << 0.2;
        QTest::newRow("abc") << QJsonValue("abc") << QJsonValue("abc") << 0.5 << 1.0;
        QTest::newRow("nan text") << QJsonValue("nan") << QJsonValue("NaN") << 0.5 << 1.0;
        QTest::newRow("inf text") << QJsonValue("inf") << QJsonValue("-inf") << 0.5 << 1.0;
        // Too large for a double. It counts as unreadable, so scale falls back to 1.0 and is not
        // clamped to 6.
        QTest::newRow("huge exponent") << QJsonValue("1e999") << QJsonValue("1e999") << 0.5 << 1.0;
        // A boolean is not read as 1 or 0: true for x gives 0.5, and false for scale gives 1.0
        // where a clamped 0 would give 0.2.
        QTest::newRow("boolean") << QJsonValue(true) << QJsonValue(false) << 0.5 << 1.0;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"v", 1}}) << QJsonValue(QJsonArray{2}) << 0.5 << 1.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null) << 0.5 << 1.0;
        QTest::newRow("negative whole text") << QJsonValue("-1") << QJsonValue("3") << -1.0 << 3.0;
    }
    void numbers()
    {
        QFETCH(QJsonValue, x);
        QFETCH(QJsonValue, scale);
        QFETCH(double, expectedX);
        QFETCH(double, expectedScale);
        QJsonObject layer{{"type", "emoji"}, {"emoji", "🙂"}};
        // Undefined means the key is left out altogether, which keeps the absent case apart from
        // the explicit null row.
        if (!x.isUndefined())
            layer.insert("x", x);
        if (!scale.isUndefined())
            layer.insert("scale", scale);
        const StoryDocument doc = StoryDocument::fromJson(QJsonObject{{"layers", QJsonArray{layer}}});
        QCOMPARE(doc.layers().size(), 1);
        QCOMPARE(doc.layers()[0].x, expectedX);
        QCOMPARE(doc.layers()[0].scale, expectedScale);
        // y and rotation are not in the document, so they show their defaults and that a bad
        // neighbour does not disturb them.
        QCOMPARE(doc.layers()[0].y, 0.5);
        QCOMPARE(doc.layers()[0].rotation, 0.0);
    }

    // voted is accepted as a whole number or its text; a negative, a fraction or a missing value
    // becomes 0. Entries of votes are kept as text, so 3 becomes "3" and "12%" keeps its sign.
    void poll_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qint64>("voted");
        QTest::addColumn<QStringList>("votes");
        QTest::newRow("voted text 2, votes 3 and 5")
            << QByteArray("{'poll': {'voted': '2', 'votes': [3, 5]}}") << qint64(2) << QStringList{"3", "5"};
        QTest::newRow("voted number, votes texts")
            << QByteArray("{'poll': {'voted': 1, 'votes': ['12%', '88%']}}") << qint64(1) << QStringList{"12%", "88%"};
        QTest::newRow("voted 0") << QByteArray("{'poll': {'voted': 0, 'votes': [1]}}") << qint64(0) << QStringList{"1"};
        QTest::newRow("voted not an integer") << QByteArray("{'poll': {'voted': '1.5'}}") << qint64(0) << QStringList();
        QTest::newRow("voted negative") << QByteArray("{'poll': {'voted': -3}}") << qint64(0) << QStringList();
        // The two keys are read independently: an unusable votes leaves the valid voted of 2 in
        // place.
        QTest::newRow("votes not a list")
            << QByteArray("{'poll': {'voted': 2, 'votes': '3,5'}}") << qint64(2) << QStringList();
        QTest::newRow("poll not an object") << QByteArray("{'poll': [1, 2]}") << qint64(0) << QStringList();
        QTest::newRow("no poll") << QByteArray("{}") << qint64(0) << QStringList();
    }
    // Reads the document's top-level poll object, which is separate from a layer of type poll with
    // its question and options.
    void poll()
    {
        QFETCH(QByteArray, document);
        QFETCH(qint64, voted);
        QFETCH(QStringList, votes);
        const StoryDocument doc = StoryDocument::fromJson(StoriesTest::parse(document));
        QCOMPARE(doc.poll().voted, voted);
        QCOMPARE(doc.poll().votes, votes);
    }

    void emptyDocumentIsABlackPhotoFrame()
    {
        const StoryDocument doc = StoryDocument::fromJson(QJsonObject());
        QCOMPARE(doc.base(), StoryDocument::Base::Photo);
        QVERIFY(doc.sourceUrl().isEmpty());
        // An absent source is not an unusable one. That flag is for an address that was given and
        // refused, as in mediaAndPermissions.
        QVERIFY(!doc.sourceUnusable());
        QVERIFY(doc.drawingUrl().isEmpty());
        QVERIFY(doc.layers().isEmpty());
        QVERIFY(!doc.music());
        QVERIFY(isIdentityColorMatrix(doc.filter()));
        QVERIFY(doc.canReact());
        QVERIFY(doc.canReply());
        // The defaults differ: reacting and replying are allowed unless switched off, highlighting
        // has to be switched on.
        QVERIFY(!doc.canHighlight());
        // With neither id nor story_id the value stays undefined instead of turning into 0 or an
        // empty text.
        QVERIFY(doc.voteStoryId().isUndefined());
    }

    // The kinds travel as int so that Qt Test can compare and print them without registering the
    // enum.
    void layersSkipWhatIsNotAnObject_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("number then emoji")
            << QByteArray("{'layers': [1, {'type': 'emoji', 'emoji': 'x'}]}") << QList<int>{int(StoryLayerKind::Emoji)};
        QTest::newRow("layers an object") << QByteArray("{'layers': {'type': 'emoji'}}") << QList<int>{};
        QTest::newRow("layers a text") << QByteArray("{'layers': 'emoji'}") << QList<int>{};
        // An empty object is still an object, so it is kept as Unknown like an unfamiliar type.
        // The bare number in the first row is dropped instead, and the emoji after it survives.
        QTest::newRow("unknown kind is kept and draws nothing")
            << QByteArray("{'layers': [{'type': 'hologram'}, {}]}")
            << QList<int>{int(StoryLayerKind::Unknown), int(StoryLayerKind::Unknown)};
        QTest::newRow("options not a list")
            << QByteArray("{'layers': [{'type': 'poll', 'options': 'a'}]}") << QList<int>{int(StoryLayerKind::Poll)};
    }
    void layersSkipWhatIsNotAnObject()
    {
        QFETCH(QByteArray, document);
        QFETCH(QList<int>, kinds);
        const StoryDocument doc = StoryDocument::fromJson(StoriesTest::parse(document));
        QList<int> got;
        for (const StoryLayer &layer : doc.layers()) {
            got.append(int(layer.kind));
            // Holds for the rows without options too, but matters for the poll whose options is a
            // text: the layer stays and its list is empty.
            QVERIFY(layer.options.isEmpty());
        }
        QCOMPARE(got, kinds);
    }

    void layerContent()
    {
        // One document exercises the content rules together; l[0] to l[8] below follow the order
        // of the layers here.
        const StoryDocument doc = StoryDocument::fromJson(json(R"({'type': 'text', 'background': 'ocean',
            'source': 'https://cdn.test/ignored.jpg', 'filter': 'mono',
            'music': {'name': 'Night Drive', 'title': '  ', 'source': '/media/stories/track.ogg', 'id': 7},
            'layers': [
              {'type': 'text', 'text': 'Hi', 'color': '#ff0000', 'background': '#000000', 'font': 'neon', 'align': 'end'},
              {'type': 'text', 'text': 12, 'font': 'comic', 'align': 'left', 'color': '#fff'},
              {'type': 'mention', 'user_name': 'ada'},
              {'type': 'link', 'url': 'https://example.test/x'},
              {'type': 'link', 'url': 'javascript:alert(1)', 'label': 'Open'},
              {'type': 'sticker', 'id': 3, 'image': 'file:///etc/passwd'},
              {'type': 'sticker', 'image': '/media/stickers/s.png'},
              {'type': 'poll', 'question': 'Tea?', 'options': ['Yes', 2]},
              {'type': 'music', 'style': 'pill'}]})"));
        QCOMPARE(doc.base(), StoryDocument::Base::Gradient);
        QCOMPARE(doc.gradient()[0].rgb(), qRgb(0x22, 0xD3, 0xEE));
        // A text frame ignores its media and filter.
        QVERIFY(doc.sourceUrl().isEmpty());
        // The document asks for mono, so an identity here shows the filter was ignored and not
        // merely missing.
        QVERIFY(isIdentityColorMatrix(doc.filter()));
        // QVERIFY leaves the slot when it fails, so the dereferences that follow are not reached
        // without music.
        QVERIFY(doc.music());
        // The title consists of blanks, which counts as missing, so the name takes its place.
        QCOMPARE(doc.music()->title, QStringLiteral("Night Drive"));
        QCOMPARE(doc.music()->previewUrl, QStringLiteral("https://site.test/media/stories/track.ogg"));
        QCOMPARE(doc.music()->id, QStringLiteral("7"));

        const QList<StoryLayer> &l = doc.layers();
        // Guards the indexing below, since QCOMPARE also returns on a mismatch. It shows as well
        // that layers with a refused address are kept.
        QCOMPARE(l.size(), 9);
        QCOMPARE(l[0].text, QStringLiteral("Hi"));
        QCOMPARE(l[0].color.rgba(), qRgb(255, 0, 0));
        QCOMPARE(l[0].background.rgba(), qRgb(0, 0, 0));
        QCOMPARE(l[0].font, StoryFont::Neon);
        QCOMPARE(l[0].align, StoryAlign::End);
        QCOMPARE(l[1].text, QStringLiteral("12"));
        // Unknown words fall back too: 'comic' to Modern, and 'left' to Center because it is not
        // one of the recognised alignments.
        QCOMPARE(l[1].font, StoryFont::Modern);
        QCOMPARE(l[1].align, StoryAlign::Center);
        QCOMPARE(l[1].color.rgba(), qRgb(255, 255, 255));
        // Without a background key the fallback is transparent, whereas the text colour above
        // falls back to white.
        QCOMPARE(l[1].background.alpha(), 0);
        QCOMPARE(l[2].text, QStringLiteral("@ada"));
        // With no label the link shows its own address.
        QCOMPARE(l[3].text, QStringLiteral("https://example.test/x"));
        QCOMPARE(l[3].url, QStringLiteral("https://example.test/x"));
        // A link that is not http or https reads its label and leads nowhere.
        QCOMPARE(l[4].text, QStringLiteral("Open"));
        QVERIFY(l[4].url.isEmpty());
        // hasUrl records that an address was given while the empty url says it was refused, so
        // this sticker can be told from one that had no image key.
        QVERIFY(l[5].hasUrl && l[5].url.isEmpty());
        QCOMPARE(l[6].url, QStringLiteral("https://site.test/media/stickers/s.png"));
        QCOMPARE(l[7].text, QStringLiteral("Tea?"));
        QCOMPARE(l[7].options, (QStringList{"Yes", "2"}));
        // The layer carries no title of its own; it takes the one resolved from the document's
        // music object.
        QCOMPARE(l[8].text, QStringLiteral("Night Drive"));
        QVERIFY(!l[8].musicMissing);
    }

    void mediaAndPermissions_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("unusable");
        QTest::addColumn<QString>("voteId");
        QTest::addColumn<QList<bool>>("flags"); // react, reply, highlight
        // Both ids are present and id wins, giving "9". The next row has story_id alone and gets
        // "4".
        QTest::newRow("video, relative source")
            << QByteArray("{'type': 'video', 'source': 'media/v.mp4', 'id': 9, 'story_id': 4}")
            << int(StoryDocument::Base::Video) << "https://site.test/media/v.mp4" << false << "9"
            << QList<bool>{true, true, false};
        QTest::newRow("photo, data address is refused")
            << QByteArray("{'type': 'image', 'source': 'data:image/png;base64,AAAA', 'story_id': 4}")
            << int(StoryDocument::Base::Photo) << "" << true << "4" << QList<bool>{true, true, false};
        QTest::newRow("flags exactly false and true")
            << QByteArray("{'can_react': false, 'can_reply': false, 'can_highlight': true, 'id': 'a'}")
            << int(StoryDocument::Base::Photo) << "" << false << "a" << QList<bool>{false, false, true};
        // Permissions need real JSON booleans. The text 'false' and the number 0 do not switch
        // reacting or replying off, and the text 'true' does not switch highlighting on.
        QTest::newRow("flags as texts count as absent")
            << QByteArray("{'can_react': 'false', 'can_reply': 0, 'can_highlight': 'true'}")
            << int(StoryDocument::Base::Photo) << "" << false << "" << QList<bool>{true, true, false};
    }
    void mediaAndPermissions()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, base);
        QFETCH(QString, source);
        QFETCH(bool, unusable);
        QFETCH(QString, voteId);
        QFETCH(QList<bool>, flags);
        const StoryDocument doc = StoryDocument::fromJson(StoriesTest::parse(document));
        QCOMPARE(int(doc.base()), base);
        QCOMPARE(doc.sourceUrl(), source);
        QCOMPARE(doc.sourceUnusable(), unusable);
        // The id may be a number, a text or undefined; textForm brings these to one text, with ""
        // expected for undefined.
        QCOMPARE(JsonRead::textForm(doc.voteStoryId()), voteId);
        QCOMPARE((QList<bool>{doc.canReact(), doc.canReply(), doc.canHighlight()}), flags);
    }

    // A text under music is not an object, so there is no music to show. The layer is still kept
    // and marked as missing its music, the counterpart of l[8] in layerContent.
    void musicLayerWithoutMusicObject()
    {
        const StoryDocument doc
            = StoryDocument::fromJson(json("{'music': 'track', 'layers': [{'type': 'music'}], 'id': 1}"));
        QVERIFY(!doc.music());
        QVERIFY(doc.layers()[0].musicMissing);
    }
};

PARLOHAUS_TEST(StoryDocumentTest)
#include "StoryDocumentTest.moc"
