#pragma once
// A filter of the admin screens: "All <label>" first, which clears the filter, then one entry per
// item. The caller keeps its items and maps the chosen index back to one; none means no filter.
// While a value is chosen the border is indigo, otherwise grey with the label as a hint.

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace kiv {

class AdminFilterDropdown : public QWidget {
    Q_OBJECT
public:
    AdminFilterDropdown(const QString& label, const QString& icon, QWidget* parent = nullptr);

    // The display texts of the items, in order; the chosen value is kept when it still exists.
    void setItems(const QStringList& itemLabels);
    void setLabel(const QString& label);
    // An index into the items, or none.
    void setValue(std::optional<int> index);
    std::optional<int> value() const { return m_value; }

    // Called with the chosen item's index, or none for the "All" entry.
    std::function<void(std::optional<int>)> onChanged;

    QComboBox* comboBox() const { return m_combo; }

private:
    void rebuild();
    void chosen(int comboIndex);
    void restyle();

    QString m_label;
    QIcon m_hintIcon;
    QStringList m_items;
    std::optional<int> m_value;
    QComboBox* m_combo;
};

}  // namespace kiv
