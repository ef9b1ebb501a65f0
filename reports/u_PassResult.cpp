#include "u_PassResult.h"

#include "u_Pass.h"
#include "u_Precise.h"

TPassResult RunPass(const TPassInputs& in, bool withPicture) {
    TPassResult result{};
    TMemoryImage image(PictureSize, PictureSize);
    RunCalculationPass(in, {
                               .BeginMoon = nullptr,
                               .Moon = [&](const TMoonRecord& moon) { result.Moon = moon; },
                               .Picture = withPicture ? &image : nullptr,
                               .BeginSun = nullptr,
                               .Sun = [&](const TSunRecord& sun) { result.Sun = sun; },
                           });
    if (withPicture)
        result.Picture = image.Picture;
    return result;
}

TPassResult RunPrecisePass(const TPassInputs& in, double height, bool withPicture) {
    // One sky for both records.
    const TPreciseSky sky = PreciseSkyOver(PreciseReportSkySpan(in.Utc, in.Lat, in.Lon));
    const TPreciseObserver place = PreciseObserverAt(in.Lat, in.Lon, height);
    TPassResult result{
        .Moon = ComputePreciseMoonRecord(sky, place, in.Utc), .Sun = {}, .Picture = std::nullopt};
    if (withPicture) {
        TMemoryImage image(PictureSize, PictureSize);
        DrawMoonPhase(image, result.Moon);
        result.Picture = image.Picture;
    }
    result.Sun = ComputePreciseSunRecord(sky, place, in.Utc);
    return result;
}
