// The shared table of conversions (tests/support/ConversionCases.h) through the real main window:
// the source typed into its view, the Convert button clicked, the target view read, the error
// dialog recorded. quorvel-convert's tests run the same table.
#include "app/TApplication.h"
#include "main/BaseTexts.h"
#include "tests/support/ConversionCases.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const char* MemoName(TBaseKind kind) {
    return kind == TBaseKind::bkHex ? "MemoHex" : kind == TBaseKind::bkDec ? "MemoDec" : "MemoBin";
}

const char* ButtonName(TBaseKind kind) {
    return kind == TBaseKind::bkHex   ? "BtnConvFromHex"
           : kind == TBaseKind::bkDec ? "BtnConvFromDec"
                                      : "BtnConvFromBin";
}

// A view's text as the widget shows it: one "\n" for each CR LF.
QString Shown(std::string_view text) {
    QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

class TstConvertCases : public TWindowTest {
    Q_OBJECT
private slots:
    void sharedTable_data();
    void sharedTable();
    void stopTextsAreTheEngines();
};

void TstConvertCases::sharedTable_data() {
    QTest::addColumn<int>("row");
    int row = 0;
    for (const TConversionCase& c : kConversionCases) {
        QTest::newRow(c.name) << row++;
    }
}

void TstConvertCases::sharedTable() {
    QFETCH(int, row);
    const TConversionCase& c = kConversionCases[row];
    auto* source = form_->findChild<TByteEdit*>(MemoName(c.from));
    auto* target = form_->findChild<TByteEdit*>(MemoName(c.to));
    auto* button = form_->findChild<QPushButton*>(ButtonName(c.from));
    QVERIFY(source != nullptr && target != nullptr && button != nullptr);

    // Typed as a user would: Enter for each line break; a tab, which would move the
    // focus, pasted.
    QTest::mouseClick(source->viewport(), Qt::LeftButton);
    for (std::size_t i = 0; i < c.source.size(); ++i) {
        const char ch = c.source[i];
        if (ch == '\r') {
            QTest::keyClick(source, Qt::Key_Return);
            ++i; // its LF
        } else if (ch == '\t') {
            QGuiApplication::clipboard()->setText(QStringLiteral("\t"));
            QTest::keyClick(source, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(source, QString(QChar::fromLatin1(ch)));
        }
    }
    QCOMPARE(Q(source->Text()), Q(c.source));
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(Q(target->Text()), Q(c.expected));
    if (c.stop == TConversionStop::Completed) {
        QCOMPARE((*dialogs_)->errors.size(), std::size_t{0});
        return;
    }
    QCOMPARE((*dialogs_)->errors.size(), std::size_t{1});
    // The window's own text of the stop is the engine's, which the command line prints.
    QCOMPARE((*dialogs_)->errors.front(), QString::fromUtf8(CaseMessage(c)));
    // The characters selected are those at the line and column that the command
    // reports.
    QCOMPARE(ShownSelection(source),
             Shown(c.source.substr(CaseErrorOffset(c), CaseErrorLength(c))));
    // The caret field tells the same line and column.
    const QString where =
        QStringLiteral("Stopped at line %1, column %2: ").arg(c.line).arg(c.column);
    const QString field = QAccessible::queryAccessibleInterface(
                              form_->findChild<QLabel*>(QStringLiteral("StatusCaret")))
                              ->text(QAccessible::Name);
    QVERIFY2(field.startsWith(where), qPrintable(field));
}

// The window shows a stop with texts of its own, translated like its other texts; the
// command line prints the engine's. Untranslated, the two are the same for every stop
// of every base.
void TstConvertCases::stopTextsAreTheEngines() {
    for (const TBaseKind kind : kAllBases) {
        for (const TConversionStop stop :
             {TConversionStop::InvalidChar, TConversionStop::ValueAbove255}) {
            QCOMPARE(StopText(kind, stop), QString::fromUtf8(StopMessage(kind, stop)));
        }
    }
}

int main(int argc, char** argv) {
    quorvel::TApplication app(argc, argv);
    TstConvertCases test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_convertcases.moc"
