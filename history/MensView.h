#pragma once

// The cycle bar of the symptom graph's rows: 300 points for a whole cycle, in the skin's phase
// colours (period, safe days, ovulation window, safe days), one day 300 / N points wide, N the
// cycle length (the period length for a cycle without one, showing the period only). `pos` holds
// the x of the bar's start, its three phase boundaries and its end in the row's coordinates (the
// bar sits 10 points in). A record without either length has no scale: the bar turns grey.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class MenstruationObject;

class MensView : public ui::View {
    UI_CLASS(MensView)

    /// The bar's width in points.
    static constexpr double kBarWidth = 300;
    /// How far the bar sits in from the row's left edge.
    static constexpr int32_t kInset = 10;

    explicit MensView(const ui::Rect& frame = ui::Rect());

    /// The segments and `pos` for the cycle.
    void reposWithMens(const MenstruationObject& mens);
    /// Only the period segment shows.
    void grayBar();
    /// Every segment shows.
    void colorBar();

    const std::shared_ptr<ui::View>& bloodView() const { return m_bloodView; }
    const std::shared_ptr<ui::View>& safeView1() const { return m_safeView1; }
    const std::shared_ptr<ui::View>& ovuView() const { return m_ovuView; }
    const std::shared_ptr<ui::View>& safeView2() const { return m_safeView2; }
    const std::vector<int32_t>& pos() const { return m_pos; }
    /// The days the bar stands for (N); 0 when the record gives no scale.
    int64_t dayCount() const { return m_dayCount; }

private:
    std::shared_ptr<ui::View> m_bloodView;
    std::shared_ptr<ui::View> m_safeView1;
    std::shared_ptr<ui::View> m_ovuView;
    std::shared_ptr<ui::View> m_safeView2;
    std::vector<int32_t> m_pos;
    int64_t m_dayCount = 0;
};
