#pragma once
// The vehicle selection: one vehicle at a time turning on its stand, browsed with the arrows, bought
// with coins, picked for the battle (stored under "Bike"). Each vehicle's object name is its unlock key.

#include "platform/core/Component.h"

#include <vector>

namespace platform {
class Text;
}

class TruckSelectionScript : public platform::Component {
public:
    std::vector<platform::Ref<platform::GameObject>> Trucks; ///< The vehicles in browsing order.
    std::vector<int> UnlockPrice;                            ///< Price of each vehicle in coins.
    platform::Ref<platform::GameObject> LockImg;
    platform::Ref<platform::Text> LockInfo;
    platform::Ref<platform::GameObject> NextBtn;
    platform::Ref<platform::GameObject> BuyBtn;
    platform::Ref<platform::GameObject> LeftButton;
    platform::Ref<platform::GameObject> RightButton;
    platform::Ref<platform::GameObject> priceTag;
    platform::Ref<platform::GameObject> InsufficientCashDialogue;
    platform::Ref<platform::GameObject> loading;
    platform::Ref<platform::Text> CoinText;
    float TempFloat = 0.0f;
    int counter = 0;

    static void describe(platform::TypeInfo<TruckSelectionScript>& t);

    void RightClickMethod();
    void LeftClickMethod();
    void UnlockGun();
    void SelectButton();
    void BackBtn();
    void Ok(platform::GameObject* D);
    void offPanel();

protected:
    void start() override;
    void update() override;

private:
    void browse(int step);
    bool valid(int index) const;
};
