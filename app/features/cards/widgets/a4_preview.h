#pragma once
// The A4 sheet preview panel: the title "A4 Print Layout" over its subtitle, a maximise button
// at the far end, and below them the simulated sheet (A4SheetView). It keeps no state of its
// own: the host hands it the blueprint, the print options, the last PINs and the layout.

#include "features/cards/utils/a4_preview_geometry.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kiv {

class A4SheetView;
class CodeWarningNote;
class LocaleProvider;

class A4Preview : public QWidget {
    Q_OBJECT
public:
    explicit A4Preview(LocaleProvider& locale, QWidget* parent = nullptr);

    void setInputs(const A4PreviewInputs& inputs);
    A4SheetView* sheet() const { return m_sheet; }
    QToolButton* maximizeButton() const { return m_maximize; }
    CodeWarningNote* codeWarning() const { return m_codeWarning; }

signals:
    void maximizeRequested();

private:
    void applyTexts();

    LocaleProvider& m_locale;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_maximize;
    CodeWarningNote* m_codeWarning;
    A4SheetView* m_sheet;
};

}  // namespace kiv
