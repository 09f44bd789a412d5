#pragma once
// One live router figure: a symbol in a tinted box, a caption pill (freshness or a state word),
// the value, its label and an optional thin bar. The regular tile is 90 px high; a compact one
// 70, or one 46 px row in a phone lying sideways, where the caption moves into the tooltip.
// Texts of a compact tile shrink to fit, never grow. Holds no state beyond what it draws.

#include <QColor>
#include <QWidget>

namespace kiv {

class LiveMetricTile : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QString icon;
        QColor accent;
        QString value;
        QString label;
        QString caption;
        bool isLive = false;
        bool isWarning = false;
        bool showBar = false;
        double barValue = 0;
        QColor barColor;
    };
    enum class Form { regular, compact, compactRow };

    explicit LiveMetricTile(QWidget* parent = nullptr);

    void setData(Data data);
    void setForm(Form form);
    const Data& data() const { return m_data; }
    Form form() const { return m_form; }

    // The height a caller gives a compact tile: 46 in a phone lying sideways, else 70.
    static int compactHeightFor(bool phoneLandscape) { return phoneLandscape ? 46 : 70; }
    int tileHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTip();

    Data m_data;
    Form m_form = Form::regular;
};

// A marker put around a row of tiles to make them draw in their compact form: only its presence
// above a tile counts (formFor reads it).
class LiveMetricCompactScope : public QWidget {
    Q_OBJECT
public:
    explicit LiveMetricCompactScope(QWidget* parent = nullptr);
    // True when a compact scope lies above the widget.
    static bool of(const QWidget* widget);
};

// The form a tile takes: compact under a scope (one 46 px row in a phone lying sideways),
// regular otherwise.
LiveMetricTile::Form liveMetricTileFormFor(bool compactScope, bool phoneLandscape);

// The decorated full-width band under which a screen puts its row or grid of tiles: a grey
// metallic gradient with thin borders, then a crimson line.
class LiveMetricsBanner : public QWidget {
    Q_OBJECT
public:
    explicit LiveMetricsBanner(QWidget* content, QWidget* parent = nullptr);
    // Inner spacing and the gap above the line: tighter in the phone layout and tighter still
    // lying sideways.
    void setPhoneLayout(bool phone, bool landscape);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class QVBoxLayout* m_layout;
    int m_gap = 3;
};

}  // namespace kiv
