#pragma once
// Message boxes as the user reads them: each is shown by the program's own
// box on screen, its title and text read off the widget, and answered with
// its default button.
#include "platform/core/MessageBoxService.h"
#include "platform/ui/QtMessageBoxBackend.h"

#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <vector>

class ShownBoxes
{
public:
    struct Shown
    {
        QString title;
        QString text;
    };

    ShownBoxes()
    {
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            QTimer reader;
            QObject::connect(&reader, &QTimer::timeout, [this, &reader] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                reader.stop();
                shown.push_back({box->windowTitle(), box->text()});
                if (QPushButton *button = box->defaultButton())
                    button->click();
            });
            reader.start(10);
            return platform::ui::ShowQtMessageBox(r, nullptr);
        });
    }
    ~ShownBoxes() { platform::MessageBoxService::instance().setBackend({}); }
    ShownBoxes(const ShownBoxes &) = delete;
    ShownBoxes &operator=(const ShownBoxes &) = delete;

    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const Shown &box : shown)
            out.push_back(box.text);
        return out;
    }

    std::vector<Shown> shown;
};
