// The hero picture: a knight, a mage, a priestess and an archer, cut out on a transparent ground.
import { defs, face, star } from './parts.mjs';

// Each figure is drawn around its feet at (0, 0), about 430 units tall.

export function knight({ sword = 5 } = {}) {
  return `<g class="c">
    <path d="M -66 -292 C -128 -200 -136 -90 -118 -8 Q 0 10 118 -8 C 136 -90 128 -200 66 -292 Z" fill="url(#capeRed)"/>
    <path d="M -96 -140 C -104 -90 -108 -50 -104 -14" fill="none" stroke="#5a0e12" class="n" stroke-width="3"/>
    <path d="M 96 -140 C 104 -90 108 -50 104 -14" fill="none" class="n"/>
    <rect x="-50" y="-122" width="36" height="100" rx="8" fill="url(#metal)"/>
    <rect x="14" y="-122" width="36" height="100" rx="8" fill="url(#metal)"/>
    <ellipse cx="-32" cy="-70" rx="17" ry="12" fill="url(#metal)"/>
    <ellipse cx="32" cy="-70" rx="17" ry="12" fill="url(#metal)"/>
    <path d="M -62 0 L -62 -18 Q -60 -32 -42 -32 L -10 -32 L -10 0 Z" fill="url(#metalDark)"/>
    <path d="M 62 0 L 62 -18 Q 60 -32 42 -32 L 10 -32 L 10 0 Z" fill="url(#metalDark)"/>
    <path d="M -70 -158 L 70 -158 L 78 -102 Q 0 -88 -78 -102 Z" fill="url(#metal)"/>
    <path d="M -74 -128 Q 0 -116 74 -128" fill="none" class="thin"/>
    <path d="M -64 -272 Q -76 -205 -60 -152 L 60 -152 Q 76 -205 64 -272 Q 0 -292 -64 -272 Z" fill="url(#metal)"/>
    <path d="M -40 -262 Q -48 -215 -38 -170" fill="none" class="hl" stroke="#fff" stroke-width="6" opacity=".5"/>
    <path d="M -40 -236 L 40 -236 L 46 -78 L 0 -56 L -46 -78 Z" fill="url(#tabard)"/>
    <path d="M -33 -228 L 33 -228 L 38 -84 L 0 -66 L -38 -84 Z" fill="none" stroke="#f0c040" class="n" stroke-width="3"/>
    ${star(0, -180, 24, 4, 0.35)}
    <rect x="-68" y="-164" width="136" height="16" rx="4" fill="url(#leather)"/>
    <rect x="-12" y="-167" width="24" height="22" rx="3" fill="url(#gold)"/>
    <path d="M 64 -250 Q 104 -230 112 -186 L 96 -160 Q 80 -198 56 -212 Z" fill="url(#metal)"/>
    <g transform="translate(98 -172) rotate(6)">
      <path d="M -62 -78 L 62 -78 Q 64 20 0 84 Q -64 20 -62 -78 Z" fill="url(#shieldBlue)"/>
      <path d="M -50 -66 L 50 -66 Q 50 14 0 68 Q -50 14 -50 -66 Z" fill="none" stroke="#f0c040" class="n" stroke-width="5"/>
      <path d="M -10 -52 L 10 -52 L 10 -16 L 40 -16 L 40 2 L 10 2 L 10 50 L -10 50 L -10 2 L -40 2 L -40 -16 L -10 -16 Z" fill="url(#gold)" class="thin"/>
      <path d="M -52 -70 Q -52 0 -18 50" fill="none" stroke="#ffffff" opacity=".35" class="n" stroke-width="6"/>
      <circle cx="0" cy="-7" r="9" fill="#c0392b" class="thin"/>
    </g>
    <path d="M -64 -250 Q -104 -228 -110 -186 L -98 -164 Q -82 -198 -56 -212 Z" fill="url(#metal)"/>
    <g transform="translate(-104 -160) rotate(${sword})">
      <path d="M -9 -26 L 9 -26 L 8 -320 L 0 -346 L -8 -320 Z" fill="url(#blade)"/>
      <path d="M 0 -40 L 0 -326" stroke="#5d6b80" class="n" stroke-width="2" fill="none"/>
      <rect x="-38" y="-34" width="76" height="12" rx="6" fill="url(#gold)"/>
      <circle cx="-38" cy="-28" r="7" fill="url(#gold)" class="thin"/>
      <circle cx="38" cy="-28" r="7" fill="url(#gold)" class="thin"/>
      <rect x="-7" y="-22" width="14" height="40" rx="3" fill="#5a2e14"/>
      <circle cx="0" cy="24" r="10" fill="url(#gold)"/>
      <circle cx="0" cy="-28" r="5" fill="#c0392b" class="thin"/>
    </g>
    <rect x="-124" y="-182" width="36" height="30" rx="10" fill="url(#metal)"/>
    <ellipse cx="-70" cy="-260" rx="40" ry="30" fill="url(#metal)"/>
    <path d="M -104 -256 Q -70 -246 -36 -256" fill="none" class="thin"/>
    <ellipse cx="70" cy="-260" rx="40" ry="30" fill="url(#metal)"/>
    <path d="M 36 -256 Q 70 -246 104 -256" fill="none" class="thin"/>
    <ellipse cx="-80" cy="-272" rx="14" ry="7" class="hl"/>
    ${knightHead()}
  </g>`;
}

export function knightHead() {
  return `
    <path d="M 22 -408 C 70 -470 130 -440 150 -380 C 120 -420 80 -420 46 -388 Z" fill="url(#capeRed)"/>
    <path d="M 40 -406 C 80 -440 118 -430 136 -398" fill="none" stroke="#ff8a80" class="n" stroke-width="3" opacity=".7"/>
    ${face(0, -330, 58, { mouth: 'firm', look: -3 })}
    <path d="M -66 -318 Q -70 -400 0 -404 Q 70 -400 66 -318 L 54 -318 Q 54 -350 40 -360 L -40 -360 Q -54 -350 -54 -318 Z" fill="url(#metal)"/>
    <path d="M -66 -318 L -68 -270 Q -60 -262 -50 -272 L -54 -318 Z" fill="url(#metal)"/>
    <path d="M 66 -318 L 68 -270 Q 60 -262 50 -272 L 54 -318 Z" fill="url(#metal)"/>
    <rect x="-5" y="-404" width="10" height="50" rx="3" fill="url(#gold)" class="thin"/>
    <path d="M -40 -384 Q -20 -398 8 -396" fill="none" class="hl" stroke="#fff" stroke-width="5"/>
    <path d="M -42 -362 Q -22 -376 -2 -360 Q 22 -376 42 -362" fill="none" stroke="#4a2a10" class="thin"/>
`;
}

export function mage() {
  return `<g class="c">
    <path d="M -60 -300 C -110 -240 -100 -160 -84 -120 L 84 -120 C 100 -160 110 -240 60 -300 Z" fill="url(#hairRed)"/>
    <path d="M -46 -232 C -62 -150 -96 -60 -106 -2 Q 0 12 106 -2 C 96 -60 62 -150 46 -232 Z" fill="url(#robePurple)"/>
    <path d="M -18 -220 L 18 -220 L 34 -2 Q 0 4 -34 -2 Z" fill="url(#robeInner)"/>
    <path d="M -106 -2 Q 0 12 106 -2 L 102 -22 Q 0 -8 -102 -22 Z" fill="url(#gold)"/>
    ${star(0, -150, 14, 4, 0.35)}
    ${star(0, -90, 10, 4, 0.35)}
    <rect x="-54" y="-176" width="108" height="14" rx="5" fill="url(#gold)"/>
    <circle cx="0" cy="-169" r="9" fill="#38b6f0" class="thin"/>
    <path d="M -42 -232 Q -78 -210 -96 -150 L -120 -118 Q -92 -104 -70 -124 L -44 -186 Z" fill="url(#robePurple)"/>
    <path d="M 42 -232 Q 78 -210 94 -160 L 112 -126 Q 84 -110 66 -130 L 44 -186 Z" fill="url(#robePurple)"/>
    <path d="M -120 -118 Q -92 -104 -70 -124" fill="none" stroke="#f0c040" class="n" stroke-width="4"/>
    <path d="M 112 -126 Q 84 -110 66 -130" fill="none" stroke="#f0c040" class="n" stroke-width="4"/>
    <circle cx="88" cy="-128" r="12" fill="url(#skin)"/>
    <g>
      <path d="M -100 -20 L -92 -368" fill="none" stroke="#1c1008" class="n" stroke-width="16" stroke-linecap="round"/>
      <path d="M -100 -20 L -92 -368" fill="none" stroke="url(#wood)" class="n" stroke-width="10" stroke-linecap="round"/>
      <path d="M -92 -368 C -120 -380 -124 -430 -92 -446 C -60 -450 -52 -410 -70 -396" fill="none" stroke="#1c1008" class="n" stroke-width="14"/>
      <path d="M -92 -368 C -120 -380 -124 -430 -92 -446 C -60 -450 -52 -410 -70 -396" fill="none" stroke="#8a5a2a" class="n" stroke-width="8"/>
      <circle cx="-90" cy="-412" r="56" fill="url(#orbGlow)" class="n"/>
      <circle cx="-90" cy="-412" r="20" fill="url(#orb)"/>
      <circle cx="-97" cy="-420" r="6" class="hl" opacity=".9"/>
    </g>
    <circle cx="-96" cy="-128" r="13" fill="url(#skin)"/>
    ${star(-146, -360, 9, 4, 0.3, '#bff0ff', 'n')}
    ${star(-40, -452, 7, 4, 0.3, '#bff0ff', 'n')}
    ${star(-138, -460, 6, 4, 0.3, '#ffffff', 'n')}
    ${star(-50, -350, 5, 4, 0.3, '#ffffff', 'n')}
    <path d="M -58 -296 Q -66 -240 -48 -214 L -28 -250 Z" fill="url(#hairRed)"/>
    <path d="M 58 -296 Q 66 -240 48 -214 L 28 -250 Z" fill="url(#hairRed)"/>
    ${face(0, -282, 56, { eyes: '#27508a', look: 2 })}
    <path d="M -58 -296 Q -40 -350 0 -346 Q 40 -350 58 -296 Q 36 -318 16 -314 Q 6 -330 -6 -312 Q -30 -324 -58 -296 Z" fill="url(#hairRed)"/>
    <path d="M -62 -330 Q -40 -430 12 -478 Q 60 -512 108 -480 Q 70 -486 50 -454 Q 40 -400 62 -330 Z" fill="url(#hatPurple)"/>
    <path d="M -56 -346 Q 0 -364 56 -346 L 58 -330 Q 0 -346 -58 -330 Z" fill="url(#gold)"/>
    ${star(34, -394, 12, 5, 0.45)}
    <path d="M -20 -370 Q -10 -430 30 -470" fill="none" class="hl" stroke="#fff" stroke-width="4" opacity=".3"/>
    <ellipse cx="0" cy="-326" rx="112" ry="24" fill="url(#hatPurple)"/>
    <path d="M -100 -328 Q 0 -344 100 -328" fill="none" stroke="#9a6ad8" class="n" stroke-width="3"/>
  </g>`;
}

export function priestess() {
  return `<g class="c">
    <circle cx="0" cy="-300" r="120" fill="url(#holyGlow)" class="n"/>
    <path d="M -58 -330 C -96 -260 -92 -170 -76 -110 L 76 -110 C 92 -170 96 -260 58 -330 Z" fill="url(#hairGold)"/>
    <path d="M -48 -232 C -66 -150 -90 -60 -98 -2 Q 0 10 98 -2 C 90 -60 66 -150 48 -232 Z" fill="url(#robeWhite)"/>
    <path d="M -98 -2 Q 0 10 98 -2 L 95 -20 Q 0 -8 -95 -20 Z" fill="url(#gold)"/>
    <path d="M -8 -224 L 8 -224 L 10 -4 L -10 -4 Z" fill="url(#gold)" class="thin"/>
    <path d="M -32 -232 L -20 -232 L -38 -40 L -58 -40 Z" fill="url(#stole)" class="thin"/>
    <path d="M 32 -232 L 20 -232 L 38 -40 L 58 -40 Z" fill="url(#stole)" class="thin"/>
    <path d="M -58 -40 L -38 -40 L -40 -26 L -60 -26 Z" fill="url(#gold)" class="thin"/>
    <path d="M 58 -40 L 38 -40 L 40 -26 L 60 -26 Z" fill="url(#gold)" class="thin"/>
    ${star(-46, -80, 8, 4, 0.35)}
    ${star(46, -80, 8, 4, 0.35)}
    <path d="M -44 -232 Q -80 -212 -88 -160 L -70 -146 L -40 -190 Z" fill="url(#robeWhite)"/>
    <path d="M 44 -232 Q 80 -212 88 -160 L 70 -146 L 40 -190 Z" fill="url(#robeWhite)"/>
    <path d="M 96 -4 L 96 -380" fill="none" stroke="#1c1008" class="n" stroke-width="14" stroke-linecap="round"/>
    <path d="M 96 -4 L 96 -380" fill="none" stroke="#e0a830" class="n" stroke-width="8" stroke-linecap="round"/>
    <path d="M 94 -10 L 94 -376" fill="none" stroke="#fff4c0" class="n" stroke-width="2" opacity=".8"/>
    <circle cx="96" cy="-404" r="26" fill="none" stroke="#1c1008" class="n" stroke-width="12"/>
    <circle cx="96" cy="-404" r="26" fill="none" stroke="#f2c440" class="n" stroke-width="6"/>
    ${star(96, -404, 18, 8, 0.4, '#fff6c8')}
    <path d="M -70 -168 Q -40 -150 -12 -164 L 8 -120 L -56 -116 Z" fill="url(#robeWhite)"/>
    <g transform="translate(0 -140) rotate(-6)">
      <rect x="-44" y="-30" width="88" height="60" rx="5" fill="#6a1e1e"/>
      <rect x="-38" y="-26" width="76" height="52" rx="3" fill="#f6ecd6" class="thin"/>
      <path d="M 0 -26 L 0 26" class="thin" fill="none"/>
      <rect x="-44" y="-30" width="88" height="12" rx="4" fill="#8a2626"/>
      ${star(0, 0, 12, 4, 0.35)}
    </g>
    <circle cx="-36" cy="-120" r="11" fill="url(#skin)"/>
    <path d="M 88 -160 Q 100 -172 112 -160 L 108 -140 Q 96 -132 86 -142 Z" fill="url(#skin)"/>
    ${face(0, -286, 54, { eyes: '#2f6a3a', look: 0 })}
    <path d="M -54 -300 Q -36 -346 0 -344 Q 36 -346 54 -300 Q 30 -316 0 -306 Q -30 -316 -54 -300 Z" fill="url(#hairGold)"/>
    <path d="M -64 -284 Q -72 -360 0 -368 Q 72 -360 64 -284 Q 56 -330 0 -336 Q -56 -330 -64 -284 Z" fill="url(#robeWhite)"/>
    <path d="M -60 -318 Q 0 -346 60 -318" fill="none" stroke="#f0c040" class="n" stroke-width="4"/>
    <path d="M -14 -370 L 14 -370 L 10 -352 L -10 -352 Z" fill="url(#gold)" class="thin"/>
    <circle cx="0" cy="-362" r="6" fill="#3f7fd6" class="thin"/>
  </g>`;
}

export function archer() {
  return `<g class="c">
    <g transform="translate(-44 -250) rotate(-24)">
      <rect x="-16" y="-20" width="32" height="120" rx="8" fill="url(#leather)"/>
      <path d="M -10 -20 L -14 -70 M 0 -20 L 0 -78 M 10 -20 L 14 -70" fill="none" stroke="#5a3a18" stroke-width="4"/>
      <path d="M -14 -70 L -22 -92 L -8 -86 Z M 0 -78 L -6 -102 L 8 -96 Z M 14 -70 L 12 -94 L 24 -84 Z" fill="#e8e0d0" class="thin"/>
    </g>
    <path d="M -56 -300 C -96 -200 -100 -100 -86 -20 L 86 -20 C 100 -100 96 -200 56 -300 Z" fill="url(#cloakGreen)"/>
    <rect x="-40" y="-110" width="32" height="96" rx="8" fill="url(#pants)"/>
    <rect x="8" y="-110" width="32" height="96" rx="8" fill="url(#pants)"/>
    <path d="M -44 -70 L -6 -70 L -4 -4 Q -4 0 -8 0 L -54 0 Q -58 -14 -44 -22 Z" fill="url(#boot)"/>
    <path d="M 44 -70 L 6 -70 L 4 -4 Q 4 0 8 0 L 54 0 Q 58 -14 44 -22 Z" fill="url(#boot)"/>
    <path d="M -48 -76 L -2 -76 L -2 -62 L -48 -62 Z M 48 -76 L 2 -76 L 2 -62 L 48 -62 Z" fill="#a56a34" class="thin"/>
    <path d="M -46 -232 Q -60 -160 -56 -100 L 56 -100 Q 60 -160 46 -232 Z" fill="url(#leather)"/>
    <path d="M -52 -100 L 52 -100 L 56 -84 Q 0 -74 -56 -84 Z" fill="url(#leather)"/>
    <path d="M -38 -226 L 34 -130" fill="none" stroke="#3a200c" stroke-width="8" class="n"/>
    <rect x="-54" y="-136" width="108" height="14" rx="4" fill="#3e2410"/>
    <rect x="-9" y="-139" width="18" height="20" rx="3" fill="url(#gold)"/>
    <path d="M -40 -228 Q -70 -200 -76 -160 L -60 -150 L -38 -196 Z" fill="url(#cloakGreen)"/>
    <circle cx="-66" cy="-150" r="12" fill="url(#skin)"/>
    <path d="M 42 -228 Q 80 -214 96 -196 L 90 -178 Q 70 -190 40 -196 Z" fill="url(#cloakGreen)"/>
    <path d="M 104 -420 C 150 -340 150 -150 104 -60" fill="none" stroke="#1c1008" class="n" stroke-width="14"/>
    <path d="M 104 -420 C 150 -340 150 -150 104 -60" fill="none" stroke="url(#wood)" class="n" stroke-width="8"/>
    <path d="M 104 -420 L 104 -60" fill="none" stroke="#f4ecd8" class="n" stroke-width="2"/>
    <rect x="120" y="-250" width="16" height="40" rx="4" fill="url(#leather)" class="thin"/>
    <circle cx="110" cy="-192" r="13" fill="url(#skin)"/>
    <path d="M -60 -300 Q -70 -380 0 -392 Q 70 -380 60 -300 L 66 -240 Q 0 -222 -66 -240 Z" fill="url(#cloakGreen)"/>
    ${face(0, -290, 52, { eyes: '#5a3a12', look: 4, mouth: 'smile' })}
    <path d="M -50 -300 Q -30 -344 10 -340 Q 46 -340 52 -300 Q 30 -318 16 -306 Q 4 -324 -10 -306 Q -30 -320 -50 -300 Z" fill="url(#hairBrown)"/>
    <path d="M -64 -284 Q -66 -366 0 -372 Q 66 -366 64 -284 Q 54 -344 0 -350 Q -54 -344 -64 -284 Z" fill="url(#cloakGreen)"/>
    <path d="M 0 -392 Q 40 -430 86 -430 Q 60 -410 56 -372" fill="url(#cloakGreen)"/>
    <path d="M -30 -372 Q 0 -384 30 -372" fill="none" class="hl" stroke="#bfffb0" stroke-width="4" opacity=".35"/>
    <path d="M 68 -410 L 94 -446 L 84 -406 Z" fill="#e84a3a" class="thin"/>
  </g>`;
}

function shadow(x, y, rx) {
  return `<ellipse cx="${x}" cy="${y}" rx="${rx}" ry="${rx * 0.18}" fill="url(#shadow)"/>`;
}

// Presentation attributes lose to the outline style sheet, so carry them inline.
export function inlineStyles(svg) {
  return svg.replace(/<[a-z]+\b[^>]*>/g, (tag) => {
    const style = [];
    const rest = tag.replace(/\s(fill|stroke|stroke-width|opacity)="([^"]*)"/g, (_m, k, v) => {
      style.push(`${k}:${v}`);
      return '';
    });
    return style.length ? rest.replace(/^<([a-z]+)/, `<$1 style="${style.join(';')}"`) : rest;
  });
}

let figures = 0;
// Places a figure and shades its right side, masked by its own silhouette.
function place(x, y, s, body) {
  const id = `fig${figures++}`;
  return `<g transform="translate(${x} ${y}) scale(${s})">
    <g id="${id}">${inlineStyles(body)}</g>
    <mask id="${id}m" style="mask-type:alpha"><use href="#${id}"/></mask>
    <rect x="-200" y="-560" width="400" height="580" mask="url(#${id}m)" style="fill:url(#shade)"/>
  </g>`;
}

export function sceneSvg() {
  figures = 0;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="576" viewBox="0 0 1024 576">
    ${defs()}
    <defs><linearGradient id="shade" x1="0" y1="0" x2="1" y2="0.35">
      <stop offset="0.45" stop-color="#2a1000" stop-opacity="0"/>
      <stop offset="1" stop-color="#2a1000" stop-opacity="0.38"/>
    </linearGradient></defs>
    ${shadow(262, 530, 120)}${shadow(768, 530, 110)}${shadow(430, 562, 140)}${shadow(604, 560, 120)}
    ${place(262, 528, 0.86, mage())}
    ${place(768, 528, 0.86, archer())}
    ${place(604, 558, 0.96, priestess())}
    ${place(432, 562, 1.02, knight())}
  </svg>`;
}
