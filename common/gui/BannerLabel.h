// The banner at the top of the exam service, score, administration and exam
// windows: the company line and the exam name below it, in blue Kai type.
#pragma once

#include <QLabel>
#include <QString>

namespace vm::gui {

// "***有限公司" + "\n" + exam name, or "***有限公司\nQuorvane" when there is none.
QString BannerText(const QString& examName);

class BannerLabel : public QLabel {
    Q_OBJECT
public:
    // `fontHeight` and `weight` as the window makes its banner font ("楷体",
    // height in pixels: negative = character height, positive = cell height).
    BannerLabel(int fontHeight, int weight, QWidget* parent = nullptr);

    void SetExamName(const QString& examName);
};

}  // namespace vm::gui
