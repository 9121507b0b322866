// Test helper: types into the focused widget as a keyboard with the Hungarian layout does,
// event by event. A character typed with Shift or AltGr comes between the modifier key's own
// press and release; the widget that has the focus is looked up before every event, as the
// window system does. A script is text typed, with events in braces among it:
//   {Shift}, {Ctrl}, {Alt}, {AltGr}, {Meta}, {Super}, {CapsLock}, {NumLock}, {Compose},
//   {DeadAcute}, {DeadCaron}, {Tab}, {Return}, {Escape}, {Right}, {Up}, {Down}, {PageUp},
//   {PageDown}, {Insert}, {End}: press and release of
//     that key alone ({CapsLock} also switches capitals for the letters after it);
//   {Mod+K}: K (a key's name or a character) pressed while the modifier key Mod is held;
//   {release K}: the release of K alone;
//   {preedit T}, {commit T}: an input method showing T while it composes, committing T.
// GUI thread only.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <optional>

namespace terravtest {

// How the window system reports the modifiers. X11 gives the state before each event (Shift's
// press without Shift, its release with it) and a character typed with AltGr the group switch
// modifier; other window systems give the state after it, and AltGr's characters no modifier.
enum class KeyReport { kX11, kOther };

class KeyboardScript {
 public:
  explicit KeyboardScript(KeyReport report) : report_(report) {}

  // Types `script` (UTF-8). A fault in the script, or a focus lost half-way, fails the test.
  void Type(const char* script) {
    const QString text = QString::fromUtf8(script);
    for (qsizetype i = 0; i < text.size(); ++i) {
      ASSERT_NE(QApplication::focusWidget(), nullptr)
          << "the focus was lost before " << i << " of \"" << script << "\"";
      if (text[i] != u'{') {
        TypeChar(text[i]);
      } else {
        const qsizetype close = text.indexOf(u'}', i);
        ASSERT_GT(close, i) << script;
        Event(text.mid(i + 1, close - i - 1));
        i = close;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  struct Key {
    Qt::Key key = Qt::Key_unknown;
    QString text;
    // The modifier the key gives while held (for a modifier key), or the one the character
    // needs (Shift, AltGr) on the layout.
    Qt::KeyboardModifiers modifier;
    Qt::Key modifierKey = Qt::Key_unknown;
  };

  // The widget a press goes to. A release may find none: the press before it may have opened
  // and closed a box, and the window system gives the focus back later.
  static QWidget* Focused(bool press) {
    QWidget* focused = QApplication::focusWidget();
    if (press) {
      EXPECT_NE(focused, nullptr) << "the focus was lost";
    }
    return focused;
  }

  void Send(bool press, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (report_ == KeyReport::kOther) modifiers &= ~Qt::GroupSwitchModifier;
    if (QWidget* focused = Focused(press))
      QTest::simulateEvent(focused, press, key, modifiers, text, false);
  }

  // The press (or release) of a modifier key alone, with the modifiers as the window system
  // reports them.
  void SendModifier(bool press, const Key& m) {
    const bool held = (report_ == KeyReport::kX11) != press;
    Send(press, m.key, held ? m.modifier : Qt::NoModifier, QString());
  }

  // `k` pressed and released, inside the press and release of `held` when there is one.
  void Stroke(const Key& k, const std::optional<Key>& held) {
    if (held) SendModifier(true, *held);
    const Qt::KeyboardModifiers modifiers = held ? held->modifier : Qt::NoModifier;
    Send(true, k.key, modifiers, k.text);
    Send(false, k.key, modifiers, k.text);
    if (held) SendModifier(false, *held);
  }

  static std::optional<Key> Named(const QString& name) {
    struct Entry {
      const char* name;
      Qt::Key key;
      Qt::KeyboardModifiers modifier;
      const char* text;
    };
    static const Entry kKeys[] = {
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, ""},
        {"Ctrl", Qt::Key_Control, Qt::ControlModifier, ""},
        {"Alt", Qt::Key_Alt, Qt::AltModifier, ""},
        {"AltGr", Qt::Key_AltGr, Qt::GroupSwitchModifier, ""},
        {"Meta", Qt::Key_Meta, Qt::MetaModifier, ""},
        {"Super", Qt::Key_Super_L, Qt::MetaModifier, ""},
        {"CapsLock", Qt::Key_CapsLock, Qt::NoModifier, ""},
        {"NumLock", Qt::Key_NumLock, Qt::NoModifier, ""},
        {"Compose", Qt::Key_Multi_key, Qt::NoModifier, ""},
        {"DeadAcute", Qt::Key_Dead_Acute, Qt::NoModifier, ""},
        {"DeadCaron", Qt::Key_Dead_Caron, Qt::NoModifier, ""},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t"},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b"},
        {"Right", Qt::Key_Right, Qt::NoModifier, ""},
        {"Up", Qt::Key_Up, Qt::NoModifier, ""},
        {"Down", Qt::Key_Down, Qt::NoModifier, ""},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, ""},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, ""},
        {"Insert", Qt::Key_Insert, Qt::NoModifier, ""},
        {"End", Qt::Key_End, Qt::NoModifier, ""},
    };
    for (const Entry& e : kKeys) {
      if (name == QLatin1String(e.name)) {
        return Key{e.key, QString::fromLatin1(e.text), e.modifier, Qt::Key_unknown};
      }
    }
    return std::nullopt;
  }

  // The key that types `c` on the Hungarian layout, and the modifier key it needs.
  std::optional<Key> ForChar(QChar c) const {
    const QString text(c);
    const auto plain = [&text](int key) { return Key{Qt::Key(key), text, {}, Qt::Key_unknown}; };
    const auto with = [&text](int key, const char* modifier) {
      const std::optional<Key> m = Named(QLatin1String(modifier));
      return Key{Qt::Key(key), text, m->modifier, m->key};
    };
    if (c.isDigit() || c == u' ' || c == u'.' || c == u',' || c == u'-')
      return plain(c.unicode());  // these keys' codes are their characters
    if (c.isLetter() && c.unicode() < 0x100) {
      // Latin-1 letters (the Hungarian á, é, ó, ö, ü among them) have keys of their own.
      const int key = c.toUpper().unicode();
      return c.isUpper() != capsLock_ ? with(key, "Shift") : plain(key);
    }
    switch (c.unicode()) {
      case u'/': return with(Qt::Key_Slash, "Shift");      // Shift+6
      case u';': return with(Qt::Key_Semicolon, "AltGr");  // AltGr+,
      default: return std::nullopt;
    }
  }

  void TypeChar(QChar c) {
    const std::optional<Key> k = ForChar(c);
    ASSERT_TRUE(k) << "no key types '" << QString(c).toStdString() << "'";
    std::optional<Key> held;
    if (k->modifierKey != Qt::Key_unknown) held = Key{k->modifierKey, {}, k->modifier, {}};
    Stroke(*k, held);
  }

  // One event in braces.
  void Event(const QString& event) {
    const std::string label = event.toStdString();
    if (event.startsWith(QLatin1String("preedit ")) || event.startsWith(QLatin1String("commit "))) {
      const bool commit = event.startsWith(QLatin1String("commit "));
      const QString text = event.section(u' ', 1);
      QInputMethodEvent im(commit ? QString() : text, {});
      if (commit) im.setCommitString(text);
      if (QWidget* focused = Focused(true)) QApplication::sendEvent(focused, &im);
      return;
    }
    if (event.startsWith(QLatin1String("release "))) {
      const QString name = event.section(u' ', 1);
      std::optional<Key> k = name.size() == 1 ? ForChar(name[0]) : Named(name);
      ASSERT_TRUE(k) << label;
      Send(false, k->key, Qt::NoModifier, k->text);
      return;
    }
    const qsizetype plus = event.indexOf(u'+');  // a modifier joined to its key
    if (plus > 0) {
      const std::optional<Key> held = Named(event.left(plus));
      const QString name = event.mid(plus + 1);
      std::optional<Key> k = name.size() == 1 ? ForChar(name[0]) : Named(name);
      ASSERT_TRUE(held && k) << label;
      if (held->modifier & Qt::ControlModifier && k->text.size() == 1 && k->text[0].isLetter())
        k->text = QChar(k->text[0].toUpper().unicode() & 0x1f);  // Ctrl+A types ^A
      Stroke(*k, held);
      return;
    }
    const std::optional<Key> k = Named(event);
    ASSERT_TRUE(k) << label;
    if (k->key == Qt::Key_CapsLock) capsLock_ = !capsLock_;
    if (k->modifier != Qt::NoModifier) {
      SendModifier(true, *k);
      SendModifier(false, *k);
    } else {
      Stroke(*k, std::nullopt);
    }
  }

  KeyReport report_;
  bool capsLock_ = false;
};

}  // namespace terravtest
