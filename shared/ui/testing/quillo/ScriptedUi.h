#pragma once

#include "quillo/Ui.h"

#include <deque>
#include <vector>

namespace quillo::testing {

struct ShownBox {
    QString text;
    QString title;
    Icon icon;
    Buttons buttons;
};

// Answers from a script (OK, or the first button, once the script is used up) and records every box.
class ScriptedUi : public Ui {
public:
    std::deque<Answer> answers;
    std::vector<ShownBox> shown;
    int ends = 0;

    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        shown.push_back({text, title, icon, buttons});
        if (!answers.empty()) {
            Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
    }

protected:
    void endProgram() override {
        ++ends;
        throw ProgramEnded{};
    }
};

} // namespace quillo::testing
