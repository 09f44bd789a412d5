#pragma once
// The small view elements of the router cleaner tab and the clean slate panel. They keep no
// state of their own: the owner sets every value and gets every action through a callback. They
// remember only what they show, so that setting the same values again restyles and refills
// nothing (the owner sets all of them on every change of its state).

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class BusySpinner;

// A bordered card with a header band (icon in a red-tinted square, red title, subtitle), a
// divider, and the body.
class CleanerPanel : public QFrame {
    Q_OBJECT
public:
    struct Look {
        QColor background;
        QColor border;
        double borderWidth = 1.0;
        QColor header;
        QColor divider;
        QColor subtitle;
        double letterSpacing = 0.0;
    };
    CleanerPanel(const QString& icon, Look look, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    void setLetterSpacing(double spacing);
    QVBoxLayout* body() const { return m_body; }
    QString title() const;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_body;
};

// A label (12, semi-bold, grey) and 6 below it the child.
class CleanerLabeled : public QWidget {
    Q_OBJECT
public:
    explicit CleanerLabeled(QWidget* child, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

// The filters' field box: dark, radius 8, a red border at half opacity while a value is set.
QString cleanerFieldStyle(const QString& selector, bool active);

class CleanerFilterDropdown : public CleanerLabeled {
    Q_OBJECT
public:
    explicit CleanerFilterDropdown(QWidget* parent = nullptr);
    // The empty choice first (value none), then the options; the selection shown.
    void setChoices(const QString& emptyText, const QStringList& options, const std::optional<QString>& selected);
    QComboBox* combo() const { return m_combo; }
    std::function<void(std::optional<QString>)> onChanged;

private:
    QComboBox* m_combo;
    bool m_filling = false;
    std::optional<QString> m_emptyText;
    QStringList m_options;
    std::optional<bool> m_active;
};

class CleanerDateField : public CleanerLabeled {
    Q_OBJECT
public:
    explicit CleanerDateField(QWidget* parent = nullptr);
    void setValue(const QString& text, bool active);
    QString text() const;
    QPushButton* box() const { return m_box; }
    QPushButton* clearMark() const { return m_clear; }
    std::function<void()> onTap;
    std::function<void()> onClear;

private:
    QPushButton* m_box;
    QPushButton* m_clear;
    std::optional<bool> m_active;
};

// The count and its texts: red-tinted with a warning icon above 0, dark with a search icon else.
class CleanerPreviewBanner : public QFrame {
    Q_OBJECT
public:
    explicit CleanerPreviewBanner(QWidget* parent = nullptr);
    void setValues(qint64 count, bool filterSet, const QString& countText, const QString& matchText,
                   const QString& permanentText, const QString& selectFiltersText);
    QString text() const;

private:
    QLabel* m_icon;
    QLabel* m_text;
    std::optional<bool> m_hot;
};

// 52 high; a spinner in place of the icon while busy; strong red while enabled.
class CleanerDeleteButton : public QPushButton {
    Q_OBJECT
public:
    explicit CleanerDeleteButton(QWidget* parent = nullptr);
    void setValues(bool enabled, bool busy, const QString& label);

private:
    BusySpinner* m_spinner;
    std::optional<bool> m_enabledLook;
    std::optional<bool> m_busyLook;
};

// An amber-tinted note with an information icon.
class CleanerInfoNote : public QFrame {
    Q_OBJECT
public:
    explicit CleanerInfoNote(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_text;
};

// A labelled single-line field with the hint "NET"; an amber border while focused. Every edit
// hands the whole text on.
class CleanerFieldRow : public CleanerLabeled {
    Q_OBJECT
public:
    explicit CleanerFieldRow(const QString& value, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    std::function<void(const QString&)> onChanged;

private:
    QLineEdit* m_edit;
};

}  // namespace kiv
