#pragma once
// A shape that cycles through a list of outlines, one every period, until it is picked up; it
// then keeps the outline it showed.
#include "game/board/CShape.h"

#include <vector>

namespace kx {

class CSwitchShape : public CShape {
public:
    // Period in milliseconds; no outline until AddID gives one.
    CSwitchShape(float period, int red, int green, int blue, int alpha);
    CSwitchShape(float period, const Kivo::Color& color);
    ~CSwitchShape() override;

    // Switches when the timer has passed the period (a period of 0 switches every tick).
    void Update(float elapsed) override;
    // The outline at the current index; -1 while the list is empty.
    int GetShapeID() const override;
    bool IsEqualID(int id) const override;
    // Stops switching.
    void OnPickupShape() override;
    std::string GetType() const override;

    // Adds an outline (-1 and repeats are ignored); the first one shows at once.
    void AddID(int id);

    const std::vector<int>& GetIDs() const { return mIds; }
    bool IsSwitching() const { return mSwitching; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CSwitchShape();

    std::vector<int> mIds;
    int mIndex = 0;
    float mPeriod = 0;
    float mTimer = 0;
    bool mSwitching = true;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CSwitchShape, "kx::CSwitchShape")
