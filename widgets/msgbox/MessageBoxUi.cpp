/*
 * Puts each question either in a modal QMessageBox or, for an object constructed as headless, on
 * standard error with an answer worked out from the button set. ask() picks the path, and both
 * paths pass the text through DisplayText(), so line breaks and control characters look the same
 * in a box and in a log. Headless answers depend on earlier calls: askedQuestions_ lives as long
 * as the object and turns a repeated question's answer negative.
 */
#include "quillo/MessageBoxUi.h"

#include "quillo/EscapedText.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace quillo {

namespace {

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// exec() returns the standard button pressed, as an int. Only the four non-OK buttons need a case;
// OK and any other value become Answer::Ok.
Answer fromQt(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        return Answer::Ok;
    }
}

Answer positive(Buttons b) {
    return b == Buttons::YesNo || b == Buttons::YesNoCancel ? Answer::Yes
           : b == Buttons::RetryCancel                      ? Answer::Retry
                                                            : Answer::Ok;
}

// A set with Cancel declines with Cancel, so YesNoCancel gives Cancel and not No. An OK box has
// nothing to decline with and stays OK.
Answer negative(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

const char* answerName(Answer a) {
    switch (a) {
    case Answer::Ok:
        return "OK";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Retry:
        return "Retry";
    }
    return "?";
}

// The programs' texts break lines with CR LF or a lone CR; Qt breaks at LF only. What they quote
// from a server or a mail shows its control characters as \xNN.
QString DisplayText(QString text) {
    // CR LF must go first: replacing lone CRs first would turn "a\r\nb" into two breaks. Escaping
    // comes last, when every break is already an LF that LineBreaks::Keep leaves alone.
    return EscapeOutsideText(text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                 .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                             LineBreaks::Keep);
}

} // namespace

MessageBoxUi::MessageBoxUi(bool headless) : headless_(headless) {}

// The platform name is known only once the QGuiApplication exists, so call this after constructing
// it.
bool MessageBoxUi::displayMissing() {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

Answer MessageBoxUi::ask(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    if (headless_)
        return answerHeadless(text, title, buttons);
    QMessageBox box(toQt(icon), title, DisplayText(text), toQt(buttons));
    return fromQt(box.exec());
}

Answer MessageBoxUi::answerHeadless(const QString& text, const QString& title, Buttons buttons) {
    // The null character keeps title "ab" with text "c" apart from title "a" with text "bc". The
    // buttons are not part of the key.
    const QString question = title + QChar(0) + text;
    const bool repeated = askedQuestions_.contains(question);
    // Plain OK boxes are not remembered, since their answer is the same either way. A RetryCancel
    // box gets Retry the first time and Cancel from then on.
    if (buttons != Buttons::Ok)
        askedQuestions_.insert(question);
    const Answer answer = repeated ? negative(buttons) : positive(buttons);
    std::fputs(qUtf8Printable(HeadlessLines(title, text, QLatin1String(answerName(answer)))), stderr);
    std::fflush(stderr);
    return answer;
}

QString MessageBoxUi::HeadlessLines(const QString& title, const QString& text, const QString& answer) {
    const QString prefix = u'[' + title + QLatin1String("] ");
    QString lines;
    for (const QString& line : DisplayText(text).split(u'\n', Qt::SkipEmptyParts))
        lines += prefix + line + u'\n';
    // Text that is empty or holds only line breaks leaves no parts, yet the box still gets one
    // line. This also guarantees the final LF that the insertion below steps in front of.
    if (lines.isEmpty())
        lines = prefix + u'\n';
    lines.insert(lines.size() - 1, QLatin1String(" -> ") + answer);
    return lines;
}

void MessageBoxUi::endProgram() {
    endProgramWithStatus(1);
}

// std::exit() runs exit handlers and static destructors but does not unwind the stack, so
// destructors of the callers' local objects do not run.
void MessageBoxUi::endProgramWithStatus(int status) {
    std::fflush(stderr);
    std::exit(status);
}

} // namespace quillo
