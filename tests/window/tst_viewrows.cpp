// The View menu's rows: rows of N values in all three views, the offsets and the
// characters beside them, and the views in step when scrolled, after Find and Go to.
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <array>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};

// A byte as a conversion writes it in base `base` (0 hex, 1 dec, 2 bin).
QString Written(unsigned char byte, int base) {
    const int radix[] = {16, 10, 2};
    const int width[] = {2, 3, 8};
    return QStringLiteral("%1").arg(byte, width[base], radix[base], QLatin1Char('0')).toUpper();
}

// The rows of a view from the first: [start, end) of each.
std::vector<std::pair<std::size_t, std::size_t>> RowsOf(const TByteEdit& view) {
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::size_t pos = 0;
    const std::size_t size = view.Document().Size();
    while (true) {
        const auto row = view.RowBounds(pos);
        rows.push_back(row);
        if (row.second >= size) {
            break;
        }
        pos = row.second == row.first ? row.second + 1 : row.second;
        if (view.Document().BreakLength(row.second) != 0) {
            pos = row.second + view.Document().BreakLength(row.second);
        }
    }
    return rows;
}

TTextRow RowAt(const TByteEdit& view, std::size_t pos) {
    const auto [start, end] = view.RowBounds(pos);
    return {start, end, end};
}

} // namespace

class Tst_viewrows : public TWindowTest {
    Q_OBJECT

    TByteEdit& ViewOf(int base) const { return View(*form_, kViewNames[base]); }

    void Choose(const char* item) { Child<QAction>(*form_, item)->trigger(); }

    void Import(const QByteArray& bytes) {
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("in.bin"), bytes);
        form_->ImportFromFile(TBaseKind::bkHex);
    }

    void Reactivate() {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    void GoTo(TByteEdit& view, const QString& typed) {
        WhenModalAppears(this, [&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditOffset"));
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
        Reactivate();
    }

    void Find(TByteEdit& view, const QString& pattern) {
        WhenModalAppears(this, [&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditPattern"));
            edit->selectAll();
            QTest::keyClicks(edit, pattern);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnFindNext")),
                              Qt::LeftButton);
            if (modal->isVisible()) {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        Reactivate();
    }

    // Whether the character at `pos` of `view` is on screen.
    static bool InSight(const TByteEdit& view, std::size_t pos) {
        const QRectF rect = view.CharacterRect(pos);
        return rect.top() >= 0 && rect.bottom() <= view.viewport()->height();
    }

private slots:
    // The View menu, opened with Alt+V: the rows settings as one choice (the text as it
    // runs first), Offsets with its base, Characters; each item reached by its letter.
    void viewMenu() {
        const auto item = [&](const char* name) { return Child<QAction>(*form_, name); };
        auto* menu = Child<QMenu>(*form_, "MenuView");
        QCOMPARE(menu->title(), QStringLiteral("&View"));
        const QList<QAction*> items = menu->actions();
        const QList<QAction*> expected = {
            item("MenuViewRowsRun"), item("MenuViewRows8"),      item("MenuViewRows16"),
            item("MenuViewRows32"),  item("MenuViewRowsFit"),    item("MenuViewN1"),
            item("MenuViewOffsets"), item("MenuViewOffsetsHex"), item("MenuViewOffsetsDec"),
            item("MenuViewN2"),      item("MenuViewCharacters")};
        QCOMPARE(items.mid(0, static_cast<int>(expected.size())), expected);
        QStringList texts;
        QString letters;
        for (QAction* action : expected) {
            if (action->isSeparator()) {
                continue;
            }
            QVERIFY(action->isCheckable());
            texts << QString(action->text()).remove(QLatin1Char('&'));
            const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(action->text()));
            const QChar letter = action->text().at(amp + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
            letters += letter;
        }
        QCOMPARE(texts,
                 (QStringList{"As the text runs", "8 values a row", "16 values a row",
                              "32 values a row", "As many as fit", "Offsets",
                              "Offsets in hexadecimal", "Offsets in decimal", "Characters"}));
        QVERIFY(item("MenuViewRowsRun")->isChecked());
        QVERIFY(item("MenuViewRowsRun")->actionGroup()->isExclusive());
        QVERIFY(item("MenuViewOffsetsHex")->isChecked());
        QVERIFY(!item("MenuViewOffsets")->isChecked());
        QVERIFY(!item("MenuViewCharacters")->isChecked());

        // Alt+V, then 6: 16 values a row, in all three views.
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(menu->isVisible());
            opened = true;
            QTest::keyClick(menu, Qt::Key_6);
        });
        QTest::keyClick(form_.get(), Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(opened);
        QTRY_VERIFY(item("MenuViewRows16")->isChecked());
        QVERIFY(!item("MenuViewRowsRun")->isChecked());
        for (int base = 0; base < 3; ++base) {
            QCOMPARE(ViewOf(base).ValueRows().perRow, std::size_t{16});
        }
    }

    // Each row of each view holds the next N values (the last row what is left), in a
    // fixed-width font; the text itself is what the conversion wrote; back to the text
    // as it runs, the rows are those of before.
    void rowsOfNValues_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("perRow"); // 0: as many as fit
        QTest::newRow("8") << "MenuViewRows8" << 8;
        QTest::newRow("16") << "MenuViewRows16" << 16;
        QTest::newRow("32") << "MenuViewRows32" << 32;
        QTest::newRow("as many as fit") << "MenuViewRowsFit" << 0;
    }
    void rowsOfNValues() {
        QFETCH(QString, item);
        QFETCH(int, perRow);
        const QByteArray bytes = AllValuesThenNoise(7, 44); // 300 bytes
        Import(bytes);
        QTest::qWait(0); // the scroll bars are shown or hidden from the event loop
        std::vector<std::pair<std::size_t, std::size_t>> running[3];
        std::string texts[3];
        for (int base = 0; base < 3; ++base) {
            running[base] = RowsOf(ViewOf(base));
            texts[base] = ViewOf(base).Text();
        }
        Choose(item.toLatin1().constData());
        QTRY_VERIFY(ViewOf(2).ValueRows().perRow != 0);
        const std::size_t n = ViewOf(0).ValueRows().perRow;
        if (perRow != 0) {
            QCOMPARE(n, static_cast<std::size_t>(perRow));
        }
        for (int base = 0; base < 3; ++base) {
            TByteEdit& view = ViewOf(base);
            QCOMPARE(view.Text(), texts[base]);
            QCOMPARE(view.ValueRows().perRow, n);
            const QFontMetricsF metrics(view.font());
            for (const QChar c : QStringLiteral("W0 1.")) {
                QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(u'i'));
            }
            const auto rows = RowsOf(view);
            QCOMPARE(rows.size(), (static_cast<std::size_t>(bytes.size()) + n - 1) / n);
            for (std::size_t j = 0; j < rows.size(); ++j) {
                QString expected;
                for (std::size_t k = j * n; k < std::min<std::size_t>((j + 1) * n, 300); ++k) {
                    expected +=
                        Written(static_cast<unsigned char>(bytes[static_cast<int>(k)]), base) +
                        (k + 1 < 300 ? QStringLiteral(" ") : QString());
                }
                const auto [start, end] = rows[j];
                QCOMPARE(QString::fromStdString(view.Text().substr(start, end - start)), expected);
            }
            if (perRow == 0) {
                // The widest row fits, a value more would not (the Bin view is the
                // narrowest in values).
                const QRectF last = view.CharacterRect(rows[0].second - 1);
                QVERIFY(last.right() <= view.viewport()->width());
                if (base == 2) {
                    QVERIFY(last.right() + last.width() * 9 > view.viewport()->width() - 4);
                }
            }
        }
        Choose("MenuViewRowsRun");
        QTest::qWait(0);
        for (int base = 0; base < 3; ++base) {
            QCOMPARE(ViewOf(base).ValueRows().perRow, std::size_t{0});
            QCOMPARE(RowsOf(ViewOf(base)), running[base]);
        }
    }

    // Rows wider than the view scroll sideways, under the offsets, to keep the caret in
    // sight.
    void wideRowsScrollSideways() {
        Import(AllValuesThenNoise(2, 100));
        Choose("MenuViewRows32");
        Choose("MenuViewOffsets");
        TByteEdit& bin = ViewOf(2);
        QTest::mouseClick(bin.viewport(), Qt::LeftButton, {},
                          QPoint(static_cast<int>(bin.TextLeft()) + 2, 3));
        QTest::keyClick(&bin, Qt::Key_End);
        const std::size_t end = bin.RowBounds(0).second - 1;
        QCOMPARE(bin.CaretPosition(), end);
        const QRectF caret = bin.CharacterRect(end);
        QVERIFY(caret.left() >= bin.TextLeft());
        QVERIFY(caret.right() <= bin.viewport()->width());
        QTest::keyClick(&bin, Qt::Key_Home);
        QCOMPARE(bin.CharacterRect(0).left(), bin.TextLeft());
    }

    // The offset of each row's first value, in either base, and the characters of its
    // bytes; a row without a value has neither; both follow an edit at once.
    void offsetsAndCharacters_data() {
        QTest::addColumn<QString>("baseItem");
        QTest::addColumn<bool>("hexOffsets");
        QTest::newRow("hex offsets") << "MenuViewOffsetsHex" << true;
        QTest::newRow("decimal offsets") << "MenuViewOffsetsDec" << false;
    }
    void offsetsAndCharacters() {
        QFETCH(QString, baseItem);
        QFETCH(bool, hexOffsets);
        const QByteArray bytes = AllValuesThenNoise(3, 20);
        Import(bytes);
        Choose("MenuViewRows16");
        Choose("MenuViewOffsets");
        Choose(baseItem.toLatin1().constData());
        Choose("MenuViewCharacters");
        const auto offset = [&](std::size_t value) {
            return hexOffsets ? QStringLiteral("0x%1").arg(
                                    QString::number(value, 16).toUpper().rightJustified(
                                        8, QLatin1Char('0')))
                              : QString::number(value);
        };
        const auto characters = [&](int from, int count) {
            QString shown;
            for (int k = from; k < std::min(from + count, static_cast<int>(bytes.size())); ++k) {
                const auto b = static_cast<unsigned char>(bytes[k]);
                shown += b >= 0x20 && b < 0x7F ? QChar(b) : QChar(u'.');
            }
            return shown;
        };
        for (int base = 0; base < 3; ++base) {
            TByteEdit& view = ViewOf(base);
            const auto rows = RowsOf(view);
            QCOMPARE(rows.size(), (static_cast<std::size_t>(bytes.size()) + 15) / 16);
            for (std::size_t j = 0; j < rows.size(); ++j) {
                const TTextRow row{rows[j].first, rows[j].second, rows[j].second};
                QCOMPARE(view.OffsetText(row), offset(16 * j));
                QCOMPARE(view.CharactersText(row), characters(static_cast<int>(16 * j), 16));
            }
        }
        // As the text runs, each wrapped row has the offset of the first value that
        // starts in it, and no characters.
        Choose("MenuViewRowsRun");
        const std::size_t width[] = {3, 4, 9};
        for (int base = 0; base < 3; ++base) {
            TByteEdit& view = ViewOf(base);
            const auto rows = RowsOf(view);
            QVERIFY(rows.size() > 1);
            for (const auto& [start, end] : rows) {
                const TTextRow row{start, end, end};
                QCOMPARE(view.OffsetText(row), offset((start + width[base] - 1) / width[base]));
                QCOMPARE(view.CharactersText(row), QString());
            }
        }
        Choose("MenuViewRows16");
        // An edit in Hex: a value typed at the start moves the others one on.
        TByteEdit& hex = ViewOf(0);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {},
                          hex.CharacterRect(0).center().toPoint());
        QTest::keyClick(&hex, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&hex, QStringLiteral("41 "));
        QCOMPARE(hex.CharactersText(RowAt(hex, 0)), QStringLiteral("A") + characters(0, 15));
        QCOMPARE(hex.OffsetText(RowAt(hex, 16 * 3)), offset(16));
        QCOMPARE(hex.CharactersText(RowAt(hex, 16 * 3)), characters(15, 16));
        // A value that is no byte is a blank; a line without a value has no offset.
        QTest::keyClicks(&hex, QStringLiteral("G1 "));
        QTest::keyClick(&hex, Qt::Key_Return);
        QTest::keyClick(&hex, Qt::Key_Return);
        QCOMPARE(hex.CharactersText(RowAt(hex, 0)), QStringLiteral("A "));
        QCOMPARE(hex.OffsetText(RowAt(hex, 8)), QString());
        QCOMPARE(hex.CharactersText(RowAt(hex, 8)), QString());
        QCOMPARE(hex.OffsetText(RowAt(hex, 10)), offset(2));
    }

    // A screen reader reads a row as shown, its offset and characters with it, and moves
    // by rows.
    void screenReadersReadRows() {
        Import(QByteArray("0123456789ABCDEFGHIJ\x01"));
        Choose("MenuViewRows8");
        Choose("MenuViewOffsets");
        Choose("MenuViewCharacters");
        TByteEdit& dec = ViewOf(1);
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(&dec)->textInterface();
        QVERIFY(text != nullptr);
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(8 * 4 + 1, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("0x00000008 056 057 065 066 067 068 069 070  89ABCDEF"));
        QCOMPARE(start, 8 * 4);
        QCOMPARE(end, 16 * 4);
        QCOMPARE(text->textAfterOffset(8 * 4 + 1, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("0x00000010 071 072 073 074 001 GHIJ."));
        QCOMPARE(start, 16 * 4);
        QCOMPARE(end, 21 * 4 - 1);
    }

    // A click in the characters column puts the caret on that value; a drag over it
    // selects the values.
    void selectingInTheCharacters() {
        Import(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        Choose("MenuViewRows16");
        Choose("MenuViewCharacters");
        TByteEdit& dec = ViewOf(1);
        const qreal left = dec.CharactersLeft();
        const qreal advance = dec.CharacterRect(0).width();
        const int y = static_cast<int>(dec.CharacterRect(0).center().y());
        const QPoint third(static_cast<int>(left + advance * 2.25), y);
        const QPoint sixth(static_cast<int>(left + advance * 5.75), y);
        QTest::mousePress(dec.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseMove(dec.viewport(), sixth);
        QTest::mouseRelease(dec.viewport(), Qt::LeftButton, {}, sixth);
        QCOMPARE(dec.SelText(), std::string("067 068 069 070"));
        // The link lights the same values in Hex, in its characters column too: as painted,
        // the cells of C to F have the soft highlight, those of A, B and G the base.
        TByteEdit& hex = ViewOf(0);
        QCOMPARE(hex.ExtraHighlights(),
                 (std::vector<std::pair<std::size_t, std::size_t>>{{6, 11}}));
        const QImage shot = hex.viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const auto cell = [&](int k) {
            const QPointF at(hex.CharactersLeft() + advance * k + 1,
                             hex.CharacterRect(0).top() + 1);
            return shot.pixelColor((at * scale).toPoint());
        };
        const QColor soft = hex.ExtraHighlightColor();
        const QColor base = hex.palette().color(QPalette::Base);
        for (int k = 0; k < 7; ++k) {
            QCOMPARE(cell(k), k >= 2 && k <= 5 ? soft : base);
        }
    }

    // With offsets and characters, in a zoomed font, the rows of the three views stand at
    // the same heights: value k's first digit is on the same row of each view.
    void rowsLineUp() {
        Import(AllValuesThenNoise(11, 1000));
        Choose("MenuViewRowsFit");
        Choose("MenuViewOffsets");
        Choose("MenuViewCharacters");
        QTest::keyClick(&ViewOf(0), Qt::Key_Plus, Qt::ControlModifier);
        // As many as fit follows the zoom: Bin's rows and their characters fit its width.
        TByteEdit& bin = ViewOf(2);
        QTRY_VERIFY(bin.CharactersLeft() +
                        static_cast<qreal>(bin.ValueRows().perRow) * bin.CharacterRect(0).width() <=
                    bin.viewport()->width());
        QCOMPARE(ViewOf(0).ValueRows().perRow, bin.ValueRows().perRow);
        QTest::keyClick(&ViewOf(0), Qt::Key_PageDown);
        const std::size_t width[] = {3, 4, 9};
        for (std::size_t k = *ViewOf(0).TopValue(); k < *ViewOf(0).TopValue() + 200; k += 7) {
            int top[3];
            for (int base = 0; base < 3; ++base) {
                TByteEdit& view = ViewOf(base);
                top[base] = view.CharacterRect(k * width[base]).toRect().top();
            }
            QCOMPARE(top[1], top[0]);
            QCOMPARE(top[2], top[0]);
        }
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT")) {
            form_->grab().save(qEnvironmentVariable("QUORVEL_SHOT"));
        }
    }

    // Scrolling one view scrolls the others to the same first value.
    void viewsScrollInStep() {
        Import(AllValuesThenNoise(5, 4096 - 256));
        Choose("MenuViewRows16");
        TByteEdit& hex = ViewOf(0);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&hex, Qt::Key_PageDown);
        }
        QVERIFY(hex.TopValue().value_or(0) > 0);
        QCOMPARE(ViewOf(1).TopValue(), hex.TopValue());
        QCOMPARE(ViewOf(2).TopValue(), hex.TopValue());
        // A wheel over the Bin view, which has no focus.
        TByteEdit& bin = ViewOf(2);
        const QPointF at(10, 10);
        QWheelEvent wheel(at, bin.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const std::optional<std::size_t> before = bin.TopValue();
        QApplication::sendEvent(bin.viewport(), &wheel);
        QVERIFY(bin.TopValue() > before);
        QCOMPARE(ViewOf(0).TopValue(), bin.TopValue());
        QCOMPARE(ViewOf(1).TopValue(), bin.TopValue());
        QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ViewOf(1).TopValue(), hex.TopValue());
        QCOMPARE(ViewOf(2).TopValue(), hex.TopValue());
    }

    // Go to and Find in one view bring the linked values into the others' sight, in the
    // text as it runs and in rows; a view the user scrolled since stays where it is.
    void linkedValuesComeIntoSight_data() {
        QTest::addColumn<QString>("rows");
        QTest::newRow("as the text runs") << "MenuViewRowsRun";
        QTest::newRow("16 a row") << "MenuViewRows16";
    }
    void linkedValuesComeIntoSight() {
        QFETCH(QString, rows);
        QByteArray bytes = AllValuesThenNoise(9, 6000);
        bytes[5000] = 'Q';
        bytes[5001] = 'r';
        bytes[5002] = 'v';
        Import(bytes);
        Choose(rows.toLatin1().constData());
        TByteEdit& hex = ViewOf(0);
        TByteEdit& dec = ViewOf(1);
        TByteEdit& bin = ViewOf(2);
        GoTo(hex, QStringLiteral("3000"));
        QCOMPARE(hex.SelStart(), std::size_t{3000 * 3});
        QVERIFY(InSight(dec, 3000 * 4));
        QVERIFY(InSight(bin, 3000 * 9));

        // Find in Dec.
        dec.SetFocus();
        Find(dec, QStringLiteral("081 114 118"));
        QCOMPARE(dec.SelStart(), std::size_t{5000 * 4});
        QVERIFY(InSight(hex, 5000 * 3));
        QVERIFY(InSight(bin, 5000 * 9));

        if (rows != QStringLiteral("MenuViewRowsRun")) {
            return;
        }
        // The user scrolls Bin back to the start; a Go to in Hex leaves it there.
        QTest::keyClick(&bin, Qt::Key_Home, Qt::ControlModifier); // focus first: moves it
        hex.SetFocus();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, bin.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bin.viewport(), &wheel);
        const std::size_t top = bin.TopPosition();
        GoTo(hex, QStringLiteral("5500"));
        QVERIFY(InSight(dec, 5500 * 4));
        QCOMPARE(bin.TopPosition(), top);
    }
};

QTEST_MAIN(Tst_viewrows)
#include "tst_viewrows.moc"
