// What a document tells its observers of each change: (position, removed, added), in
// the order of its three calls, to every observer even where one runs out of memory.
#include "textview/TextDocument.h"

#include <QTest>

#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Keeps a copy of the text from nothing but the changes told, and a log of the calls.
class TMirror final : public ITextObserver {
public:
    TMirror(const TTextDocument& doc, std::string name, std::string& log)
        : doc_(doc), name_(std::move(name)), log_(log), text_(doc.Text()) {}

    void TextChanging(const TTextChange& change) override {
        log_ += name_ + "<";
        // The text still holds what goes.
        QCOMPARE(doc_.Text(), text_);
        QVERIFY(change.pos + change.removed <= text_.size());
        if (failChanging) {
            throw std::bad_alloc();
        }
    }
    void TextChanged(const TTextChange& change) override {
        log_ += name_ + "=";
        if (change.written) {
            QCOMPARE(change.pos, std::size_t{0});
            QCOMPARE(change.removed, text_.size());
        }
        text_.replace(change.pos, change.removed, doc_.Store().Range(change.pos, change.added));
        if (failChanged) {
            throw std::bad_alloc();
        }
    }
    void ChangeDone(const TTextChange& /*change*/) override { log_ += name_ + ">"; }

    const std::string& Text() const { return text_; }
    bool failChanging = false;
    bool failChanged = false;

private:
    const TTextDocument& doc_;
    std::string name_;
    std::string& log_;
    std::string text_;
};

} // namespace

class TestTextDocument : public QObject {
    Q_OBJECT
private slots:
    void changesRebuildTheText();
    void failedTellingTellsTheRest();
    void failedChangingChangesNothing();
};

// Two observers that rebuild the text from the changes told have the document's text
// after every kind of change, each told in turn, the first observer first.
void TestTextDocument::changesRebuildTheText() {
    TTextDocument doc;
    doc.SetText("first line\r\nsecond\rthird\nlast");
    std::string log;
    TMirror a(doc, "a", log);
    TMirror b(doc, "b", log);
    doc.AddObserver(a);
    doc.AddObserver(b);
    const std::vector<std::function<void()>> steps = {
        [&] { doc.Edit(5, 0, TTextDocument::FromUser(u"x"), TTextDocument::TEditKind::Typing); },
        [&] { doc.Edit(6, 0, TTextDocument::FromUser(u"y"), TTextDocument::TEditKind::Typing); },
        [&] { doc.Edit(1, 4, TTextDocument::FromUser(u"\u0100z\U0001F601")); },
        [&] { doc.Edit(doc.Size() / 2, 3, TTextDocument::FromUser(u"\r\r\n\n")); },
        [&] { doc.Undo(); },
        [&] { doc.Undo(); },
        [&] { doc.Redo(); },
        [&] { doc.Edit(0, doc.Size(), {}); },
        [&] { doc.Undo(); },
        [&] { doc.Edit(3, 0, {}); }, // an edit of nothing is told all the same
        [&] { doc.SetText("a new text\r\n"); },
        [&] { doc.SetText({}); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        log.clear();
        steps[i]();
        QCOMPARE(log, std::string("a<b<a=b=a>b>"));
        QCOMPARE(a.Text(), doc.Text());
        QCOMPARE(b.Text(), doc.Text());
    }
    doc.RemoveObserver(a);
    log.clear();
    doc.Edit(0, 0, TTextDocument::FromUser(u"q"));
    QCOMPARE(log, std::string("b<b=b>"));
}

// An observer that runs out of memory once the change is made: the others are still
// told, and the document passes the failure on with the change made.
void TestTextDocument::failedTellingTellsTheRest() {
    TTextDocument doc;
    doc.SetText("abc");
    std::string log;
    TMirror a(doc, "a", log);
    TMirror b(doc, "b", log);
    TMirror c(doc, "c", log);
    b.failChanged = true;
    for (TMirror* m : {&a, &b, &c}) {
        doc.AddObserver(*m);
    }
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, doc.Edit(1, 1, TTextDocument::FromUser(u"XY")));
    QCOMPARE(doc.Text(), std::string("aXYc"));
    QCOMPARE(log, std::string("a<b<c<a=b=c=a>b>c>"));
    QCOMPARE(a.Text(), doc.Text());
    QCOMPARE(c.Text(), doc.Text());
    QVERIFY(doc.CanUndo());
}

// An observer that runs out of memory before the change stops it: nothing changed, and
// nobody is told that it was.
void TestTextDocument::failedChangingChangesNothing() {
    TTextDocument doc;
    doc.SetText("abc");
    doc.Edit(3, 0, TTextDocument::FromUser(u"d"));
    std::string log;
    TMirror a(doc, "a", log);
    TMirror b(doc, "b", log);
    doc.AddObserver(a);
    doc.AddObserver(b);
    b.failChanging = true;
    const std::vector<std::function<void()>> steps = {
        [&] { doc.Edit(0, 1, TTextDocument::FromUser(u"z")); },
        [&] { doc.Undo(); },
        [&] { doc.SetText("new"); },
    };
    for (const auto& step : steps) {
        log.clear();
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, step());
        QCOMPARE(log, std::string("a<b<"));
        QCOMPARE(doc.Text(), std::string("abcd"));
        QVERIFY(doc.CanUndo());
    }
}

QTEST_GUILESS_MAIN(TestTextDocument)
#include "tst_textdocument.moc"
