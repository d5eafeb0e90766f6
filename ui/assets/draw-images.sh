#!/usr/bin/env bash
# Draws the product's images (logo, icon, stamps, signature placeholder) and the window's
# 32 x 32 icon. The results are committed; run this again only to change a picture.
# Needs ImageMagick's convert and the DejaVu fonts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
public="$here/public"
icon_rgba="$here/../../shell/context/assets/window_icon.rgba"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

red='#d32f2f'
navy='#1b2f6b'
sky='#9cc9f5'

# The flask on a 512 x 512 canvas: body and neck, the liquid, rising bubbles.
flask_body="M 204 86 L 308 86 L 308 204 L 438 414 Q 462 458 414 462 L 98 462 Q 50 458 74 414 L 204 204 Z"
liquid="M 150 292 L 362 292 L 424 398 Q 446 440 404 442 L 108 442 Q 66 440 88 398 Z"
cat >"$work/flask.mvg" <<MVG
viewbox 0 0 512 512
stroke-linejoin round
stroke-linecap round
fill '$navy' stroke none
path '$liquid'
fill '$sky'
circle 210,378 210,360
circle 292,344 292,332
circle 330,404 330,382
circle 176,420 176,410
circle 262,250 262,240
circle 244,190 244,182
circle 266,140 266,134
fill none stroke '$red' stroke-width 24
path '$flask_body'
fill '$red' stroke none
roundrectangle 180,52 332,88 14,14
MVG

convert -size 512x512 xc:none -draw "$(cat "$work/flask.mvg")" "$work/flask.png"

# Product icon, 513 x 513, transparent around the flask.
convert "$work/flask.png" -background none -gravity center -extent 513x513 -strip "PNG32:$public/quarvellicon.png"
cp "$public/quarvellicon.png" "$here/images/quarvellicon.png"
# The sign-in page shows it at 44 x 44: a copy at twice that keeps its decoded picture small.
convert "$public/quarvellicon.png" -resize 88x88 -strip "PNG32:$here/images/signin-icon.png"

# The window icon: 32 x 32 RGBA, rows top to bottom.
convert "$work/flask.png" -resize 32x32 -depth 8 "rgba:$icon_rgba"

# Product logo, 1270 x 335: the flask and the name.
convert -size 1270x335 xc:none \
  \( "$work/flask.png" -resize 280x280 \) -gravity west -geometry +30+0 -composite \
  -font DejaVu-Sans-Bold -pointsize 150 -fill "$navy" -gravity northwest -annotate +340+28 'Quarvel' \
  -font DejaVu-Sans -pointsize 50 -fill "$red" -annotate +348+222 'Offline Pathology Software' \
  -strip "PNG32:$public/quarvellogo.png"

# A flask in grey and blue, 227 x 227.
sed -e "s/$red/#8a9099/g" -e "s/$navy/#2f6fd6/g" "$work/flask.mvg" >"$work/flask-grey.mvg"
convert -size 512x512 xc:none -draw "$(cat "$work/flask-grey.mvg")" -resize 227x227 -strip "PNG32:$public/quarvellogo - Copy.png"

# Where no signature image is stored: a dashed box that asks for one, 660 x 259 JPEG.
convert -size 660x259 xc:'#f5f7fa' \
  -fill none -stroke '#c0c4cc' -strokewidth 4 -draw "stroke-dasharray 18 12 roundrectangle 12,12 647,246 18,18" \
  -stroke '#909399' -strokewidth 10 -draw "stroke-linecap round stroke-linejoin round line 330,60 330,130" \
  -draw "stroke-linecap round stroke-linejoin round polyline 300,88 330,58 360,88" \
  -draw "stroke-linecap round line 288,150 372,150" \
  -stroke none -fill '#606266' -font DejaVu-Sans -pointsize 34 -gravity north -annotate +0+172 'Upload signature' \
  -strip -quality 90 "$public/uploadsignature.jpg"

# Red "CANCELLED" stamp, 500 x 500, tilted, transparent around it.
convert -size 500x500 xc:none \
  -fill none -stroke "$red" -strokewidth 14 -draw "roundrectangle 40,180 460,320 24,24" \
  -strokewidth 5 -draw "roundrectangle 58,198 442,302 14,14" \
  -stroke none -fill "$red" -font DejaVu-Sans-Bold -pointsize 60 -gravity center -annotate +0+0 'CANCELLED' \
  -background none -rotate -24 -gravity center -extent 500x500 -strip "PNG32:$public/cancelled.png"

# Green currency sign with a tick, 64 x 74.
convert -size 64x74 xc:none \
  -fill '#2e9e4f' -font DejaVu-Sans-Bold -pointsize 46 -gravity north -annotate -8+0 '₹' \
  -fill none -stroke '#2e9e4f' -strokewidth 6 \
  -draw "stroke-linecap round stroke-linejoin round polyline 34,57 43,66 59,47" \
  -strip "PNG32:$public/labtick.png"

echo "images written to $public and $icon_rgba"
