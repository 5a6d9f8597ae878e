// Every key of the saved progress, in one place. The texts are the stored keys exactly,
// misspellings included: changing one would lose players' progress.
#pragma once
#include <string>

namespace keys {

inline constexpr const char* FirstTime = "FirstTime";
inline constexpr const char* CompletedLeves = "CompletedLeves";
inline constexpr const char* Completed_Levels = "Completed_Levels";
inline constexpr const char* LoadedLevel = "LoadedLevel";
inline constexpr const char* Completed_Level = "Completed_Level";
inline constexpr const char* Quillbar_Selected = "Quillbar_Selected";
inline constexpr const char* QuillbarTexture_Selected = "QuillbarTexture_Selected";
inline constexpr const char* QuillbarDiamond = "QuillbarDiamond";
inline constexpr const char* Cash = "Cash";
inline constexpr const char* Points = "Points";
inline constexpr const char* SlectedPattern = "SlectedPattern";
inline constexpr const char* EnergyBars = "EnergyBars";
inline constexpr const char* LastEnergyFillTime = "LastEnergyFillTime";
inline constexpr const char* NoAdsPurchase = "NoAdsPurchase";
inline constexpr const char* LoadAdCallDB = "LoadAdCallDB";
inline constexpr const char* PauseAdCallDB = "PauseAdCallDB";
inline constexpr const char* LvlCompleteAdCallDB = "LvlCompleteAdCallDB";
inline constexpr const char* LvlFailedAdCallDB = "LvlFailedAdCallDB";
inline constexpr const char* RewardAdCallDB = "RewardAdCallDB";
inline constexpr const char* RewardWacthed = "RewardWacthed";
inline constexpr const char* number = "number";

// Unlock keys built from a prefix, the item number in decimal and "_Unlock".
inline constexpr const char* DancePrefix = "Quillbar";
inline constexpr const char* SkinPrefix = "QuillbarTexture";
inline std::string dance_unlock(int i) { return std::string(DancePrefix) + std::to_string(i) + "_Unlock"; }
inline std::string skin_unlock(int i) { return std::string(SkinPrefix) + std::to_string(i) + "_Unlock"; }

// The fallback each read supplies when the key is missing.
namespace fallback {
inline constexpr int FirstTime = 0;
inline constexpr int CompletedLeves = 0;
inline constexpr int Completed_Levels = 1;
inline constexpr int LoadedLevel = 1;
inline constexpr int Completed_Level = 1;
inline constexpr int Quillbar_Selected = 0;
inline constexpr int QuillbarTexture_Selected = 0;
inline constexpr int QuillbarDiamond = 0;
inline constexpr int Cash = 0;
inline constexpr int Unlock = 0;
inline constexpr int NoAdsPurchase = 0;
inline constexpr int AdCallFlag = 0;
inline constexpr int number = 0;
inline constexpr const char* LastEnergyFillTime = "";
}  // namespace fallback

}  // namespace keys
