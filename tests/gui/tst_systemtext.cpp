// Texts of the system between the window and the layers below it: file
// names whose bytes are not UTF-8 come back unchanged, and read on screen.
#include "SystemText.h"

#include <QtTest>

#include <string>

// addColumn and QFETCH pass values through Qt's meta-type system, which std::string joins here.
Q_DECLARE_METATYPE(std::string)

class SystemTextTest : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBackUnchanged_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << std::string("valley_1.4.ndm") << QStringLiteral("valley_1.4.ndm");
        // The literal is split because a hex escape takes every hex digit after it: "\xa9fi" would
        // read the f as part of the number.
        QTest::newRow("utf-8") << std::string("d\xc3\xa9" "fi \xe2\x82\xac.ndm") << QStringLiteral("défi €.ndm");
        QTest::newRow("four-byte utf-8") << std::string("\xf0\x9f\x8e\xae") << QStringLiteral("🎮");
        QTest::newRow("latin-1") << std::string("d\xe9" "fi.ndm") << QStringLiteral("défi.ndm");
        // E9 opens a three-byte sequence but only one continuation byte follows, so each byte is
        // shown as Latin-1.
        QTest::newRow("latin-1 before a continuation byte") << std::string("\xe9\xa9") << QStringLiteral("é©");
        QTest::newRow("cut sequence at the end") << std::string("ab\xe2\x82") << QStringLiteral("abâ\u0082");
        // Decoded loosely, C0 AF would give U+002F, a slash that the bytes do not hold.
        QTest::newRow("overlong slash") << std::string("\xc0\xaf") << QStringLiteral("À¯");
        // These bytes would decode to U+DC80, a lone surrogate, which UTF-8 forbids.
        QTest::newRow("encoded surrogate") << std::string("\xed\xb2\x80") << QStringLiteral("í²\u0080");
        // The value would be 0x110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << std::string("\xf4\x90\x80\x80") << QStringLiteral("ô\u0090\u0080\u0080");
        QTest::newRow("empty") << std::string() << QString();
    }

    void bytesComeBackUnchanged()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        QCOMPARE(systemtext::toSystem(systemtext::fromSystem(bytes)), bytes);
        // The shown text cannot lead back to the bytes: C3 A9 and E9 both read as é.
        QCOMPARE(systemtext::forDisplay(bytes), shown);
    }

    void aTextBuiltAroundAnEscapedNameKeepsItsBytes()
    {
        const QString name = systemtext::fromSystem("d\xe9" "fi.ndm");
        // The typed é becomes two bytes, while the one in the name returns as the single byte E9.
        QCOMPARE(systemtext::toSystem(QStringLiteral("/démos/") + name),
                 std::string("/d\xc3\xa9mos/d\xe9" "fi.ndm"));
    }

    void anyOtherTextGivesItsUtf8()
    {
        // A surrogate pair whose low half lies in the escape range is a
        // character, not an escaped byte.
        const QString pair = QString::fromUcs4(U"\U000100A9", 1);
        // Checks the premise first: 0x100A9 - 0x10000 = 0xA9, so the low half is 0xDC00 + 0xA9.
        QCOMPARE(pair.at(1).unicode(), char16_t(0xDCA9));
        QCOMPARE(systemtext::toSystem(pair), std::string("\xf0\x90\x82\xa9"));
        QCOMPARE(systemtext::toSystem(QStringLiteral("été")), std::string("\xc3\xa9t\xc3\xa9"));
    }
};

QTEST_GUILESS_MAIN(SystemTextTest)
#include "tst_systemtext.moc"
