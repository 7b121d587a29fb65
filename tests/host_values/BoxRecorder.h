// Answers every message box of a test, plain or with a style, and keeps what
// each showed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Seams.h"

struct ShownBox {
    std::string text, title;
    ui::BoxStyle style;
};

class BoxRecorder {
public:
    std::vector<ShownBox> boxes;
    ui::BoxAnswer answer = ui::BoxAnswer::Ok;
    std::function<void()> whileOpen;  // runs while a box is open

    BoxRecorder()
    {
        ui::SetAskHandler([this](const std::string& text, const std::string& title, const ui::BoxStyle& s) {
            return Shown(text, title, s);
        });
        ui::SetMessageHandler(
            [this](const std::string& text, const std::string& title) { Shown(text, title, ui::BoxStyle{}); });
    }
    ~BoxRecorder()
    {
        ui::SetAskHandler({});
        ui::SetMessageHandler({});
    }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

private:
    ui::BoxAnswer Shown(const std::string& text, const std::string& title, const ui::BoxStyle& s)
    {
        boxes.push_back({text, title, s});
        if (whileOpen) whileOpen();
        return answer;
    }
};
