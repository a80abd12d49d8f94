#pragma once

#include "quillo/Ui.h"

#include <QSet>

namespace quillo {

// Shows modal QMessageBoxes. Without a display (the "offscreen" platform) nobody could
// answer, so every box goes to standard error, each line with its title, and is answered at once:
// the positive button the first time, the negative one when the same question comes back,
// so that no create-and-ask-again loop can spin forever.
class MessageBoxUi : public Ui {
public:
    explicit MessageBoxUi(bool headless);
    static bool displayMissing();

    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;

    // A headless box as standard error shows it: one line per line of text, each prefixed with
    // "[title] " so that every line of a log names its box, the last followed by " -> answer".
    static QString HeadlessLines(const QString& title, const QString& text, const QString& answer);

protected:
    void endProgram() override;
    void endProgramWithStatus(int status) override;

private:
    Answer answerHeadless(const QString& text, const QString& title, Buttons buttons);

    bool headless_;
    QSet<QString> askedQuestions_;
};

} // namespace quillo
