#!/usr/bin/env bash
# Prints a save snapshot of a well-played game: 47 cars, a third of them bought and dressed, with
# rims, spoilers and wraps owned and coloured; compact JSON with default members left out, as the
# game writes it. Used by server_wrk.sh as the document it stores and fetches.
set -euo pipefail
VERSION="${1:-1}"
CARS=47 RIMS=28 SPOILERS=10 DECALS=13
colors=(FF0000FF 00FF00FF 1E90FFFF FFD700FF 000000FF FFFFFFFF 8A2BE2FF C0C0C0FF)

out='{"Coins":1284350,"Diamonds":415,"GiftsUsed":["KAVREL1405","NOROOZ","YALDA"],"GiftUsedNumber":3,'
out+='"InstagramGift":true,"TelegramGift":true,"GameMode":1,"GameTime":2,"GameTraffic":1,"LastCarSelected":12,'
out+='"SaveTime":"12/17/2026 23:54:07","VersionSave":'"$VERSION"',"CarsData":['
for ((i = 0; i < CARS; i++)); do
    [ $i -gt 0 ] && out+=','
    c=${colors[$((i % 8))]}
    if ((i % 3 == 0)); then
        out+='{"Bought":1,"IranianPelak":"'$((10 + i))'ب'$((100 + i * 7))'ایران'$((10 + i % 80))'","HaveFuel":'$((12 + i % 28))'.5,'
        out+='"PenumaticCharge":850.25,"FrontHeight":-0.045,"RearHeight":0.02,"FrontCamber":-3.5,"RearCamber":-2.0,'
        out+='"Remap":true,"UseRemap":true,"Nitro":true,"UseNitro":true,"Smoker":true,"Backfire":true,"UseBackfire":true,'
        out+='"Turbo":true,"UseTurbo":true,"Penumatic":true,"UsePenumatic":true,"UpgradeRpm":3,"UpgradeSpeed":4,"RpmStep":3,'
        out+='"SpeedStep":4,"RimSelected":'$((i % RIMS))',"SpoilerSelected":'$((i % SPOILERS))',"DecalSelected":'$((i % DECALS))','
        out+='"BodyColor":"'$c'","GlassColor":"0000003D","InteriorColor":"8B4513FF","FrontLightColor":"FFFFFFFF",'
        out+='"FlusherLightColor":"00BFFFFF","StickersBought":true,"InteriorBought":true,"PoliceLightBought":true,'
        out+='"Stickers":"3,0,7,0,12,0,0,1,0,5","CoverSteeringBought":2,"Emojies":"1,0,4,0,0,9","PoliceLightSelected":1,'
        out+='"CustomData":"1:2:0:1:3"}'
    else
        out+='{"IranianPelak":"","HaveFuel":40.0,"PenumaticCharge":1000.0,"UpgradeRpm":-1,"UpgradeSpeed":-1,"RpmStep":-1,'
        out+='"SpeedStep":-1,"BodyColor":"00000000","GlassColor":"0000003D","InteriorColor":"00000000",'
        out+='"FrontLightColor":"FFFFFFFF","FlusherLightColor":"FFFFFFFF","Stickers":"0,0,0,0,0,0,0,0,0,0",'
        out+='"Emojies":"0,0,0,0,0,0","CustomData":"0:0:0:0:0"}'
    fi
done
# One item array pair: owned flags and colours; a bought car owns every third item.
items() {
    local car=$1 count=$2 boughtKey=$3 colorKey=$4
    local b='' k=''
    for ((j = 0; j < count; j++)); do
        [ $j -gt 0 ] && b+=',' && k+=','
        if ((car % 3 == 0 && j % 3 == 0)); then
            b+='true'
            k+='"'${colors[$(((car + j) % 8))]}'"'
        else
            b+='false'
            k+='""'
        fi
    done
    printf '{"%s":[%s],"%s":[%s]}' "$boughtKey" "$b" "$colorKey" "$k"
}
for section in "RimsData RIMS RimBought RimColor" "SpoilersData SPOILERS SpoilerBought SpoilerColor" \
    "DecalsData DECALS DecalBought DecalColor"; do
    set -- $section
    out+='],"'$1'":['
    n=${!2}
    for ((i = 0; i < CARS; i++)); do
        [ $i -gt 0 ] && out+=','
        out+="$(items $i "$n" "$3" "$4")"
    done
done
out+=']}'
printf '%s' "$out"
