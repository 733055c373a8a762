// Shared drawing pieces for the artwork: outline style, gradients and a chibi face.

export const INK = '#1c1008';

export function defs() {
  const lin = (id, stops, x2 = 0, y2 = 1, x1 = 0, y1 = 0) =>
    `<linearGradient id="${id}" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}">` +
    stops.map(([o, c]) => `<stop offset="${o}" stop-color="${c}"/>`).join('') +
    `</linearGradient>`;
  const rad = (id, stops, cx = 0.4, cy = 0.35, r = 0.7) =>
    `<radialGradient id="${id}" cx="${cx}" cy="${cy}" r="${r}">` +
    stops.map(([o, c, a = 1]) => `<stop offset="${o}" stop-color="${c}" stop-opacity="${a}"/>`).join('') +
    `</radialGradient>`;
  return `<defs>
    ${rad('skin', [[0, '#ffe6cf'], [0.7, '#f6c9a4'], [1, '#d99a74']])}
    ${lin('metal', [[0, '#f4f7fb'], [0.35, '#b9c3d0'], [0.7, '#7d8898'], [1, '#4c5563']], 1, 1)}
    ${lin('metalDark', [[0, '#a8b2c0'], [1, '#3e4652']], 1, 1)}
    ${lin('gold', [[0, '#fff1a8'], [0.45, '#e8b530'], [1, '#9a6410']], 0.6, 1)}
    ${lin('capeRed', [[0, '#c8343a'], [0.6, '#8e1c22'], [1, '#4d0c10']])}
    ${lin('tabard', [[0, '#d6363c'], [1, '#86161c']], 0.4, 1)}
    ${lin('shieldBlue', [[0, '#4f8fe0'], [0.55, '#1f4f9c'], [1, '#10295a']], 0.8, 1)}
    ${lin('robePurple', [[0, '#8a4fd0'], [0.5, '#5a2a98'], [1, '#2c1050']], 0.7, 1)}
    ${lin('robeInner', [[0, '#e2c6ff'], [1, '#9d74d6']])}
    ${lin('hatPurple', [[0, '#6a36b0'], [1, '#2a0f4e']], 1, 1)}
    ${lin('robeWhite', [[0, '#ffffff'], [0.5, '#ece4d4'], [1, '#b9a88c']], 0.7, 1)}
    ${lin('stole', [[0, '#3f7fd6'], [1, '#1b3f86']])}
    ${lin('cloakGreen', [[0, '#4f9a48'], [0.55, '#2c6a2c'], [1, '#153a18']], 0.6, 1)}
    ${lin('leather', [[0, '#b07a44'], [1, '#5e3a18']], 0.6, 1)}
    ${lin('wood', [[0, '#a8743c'], [1, '#4e2e10']], 1, 0)}
    ${lin('blade', [[0, '#ffffff'], [0.5, '#d6e2f0'], [0.51, '#8b9bb0'], [1, '#5d6b80']], 1, 0)}
    ${lin('hairRed', [[0, '#f0894a'], [1, '#9c3514']], 0.3, 1)}
    ${lin('hairGold', [[0, '#fff0a0'], [1, '#d49a2a']], 0.3, 1)}
    ${lin('hairBrown', [[0, '#9a6334'], [1, '#4a2a10']], 0.3, 1)}
    ${lin('pants', [[0, '#4a5a3a'], [1, '#222a18']])}
    ${lin('boot', [[0, '#7a4a24'], [1, '#2e180a']])}
    ${rad('orb', [[0, '#ffffff'], [0.3, '#b8f4ff'], [0.7, '#38b6f0'], [1, '#0b5aa0']], 0.38, 0.35, 0.65)}
    ${rad('orbGlow', [[0, '#7fe0ff', 0.75], [0.5, '#3ab0f0', 0.25], [1, '#3ab0f0', 0]], 0.5, 0.5, 0.5)}
    ${rad('holyGlow', [[0, '#fff2b0', 0.7], [0.55, '#ffd860', 0.22], [1, '#ffd860', 0]], 0.5, 0.5, 0.5)}
    ${rad('shadow', [[0, '#000000', 0.55], [0.7, '#000000', 0.25], [1, '#000000', 0]], 0.5, 0.5, 0.5)}
  </defs>
  <style>
    .c path, .c circle, .c ellipse, .c rect, .c polygon, .c line, .c polyline {
      stroke: ${INK}; stroke-width: 3.5; stroke-linejoin: round; stroke-linecap: round;
    }
    .c .n { stroke: none; }
    .c .thin { stroke-width: 2; }
    .c .hl { stroke: none; fill: #ffffff; opacity: .55; }
    .c .sh { stroke: none; fill: #000000; opacity: .18; }
  </style>`;
}

// A chibi face: big eyes with highlights, small mouth, blush. (x, y) is the face centre.
export function face(x, y, r, { eyes = '#3a2412', look = 0, mouth = 'smile' } = {}) {
  const ex = r * 0.36;
  const ey = y + r * 0.12;
  const eye = (cx) => `
    <ellipse cx="${cx + look}" cy="${ey}" rx="${r * 0.13}" ry="${r * 0.2}" fill="${eyes}" class="thin"/>
    <ellipse cx="${cx + look}" cy="${ey + r * 0.06}" rx="${r * 0.08}" ry="${r * 0.1}" fill="#000" class="n" opacity=".35"/>
    <circle cx="${cx + look - r * 0.04}" cy="${ey - r * 0.08}" r="${r * 0.055}" fill="#fff" class="n"/>
    <circle cx="${cx + look + r * 0.05}" cy="${ey + r * 0.08}" r="${r * 0.025}" fill="#fff" class="n"/>`;
  const mouths = {
    smile: `<path d="M ${x - r * 0.12 + look} ${y + r * 0.48} Q ${x + look} ${y + r * 0.58} ${x + r * 0.12 + look} ${y + r * 0.48}" fill="none" class="thin"/>`,
    firm: `<path d="M ${x - r * 0.1 + look} ${y + r * 0.52} L ${x + r * 0.1 + look} ${y + r * 0.5}" fill="none" class="thin"/>`,
    open: `<path d="M ${x - r * 0.1 + look} ${y + r * 0.46} Q ${x + look} ${y + r * 0.66} ${x + r * 0.1 + look} ${y + r * 0.46} Z" fill="#a33" class="thin"/>`,
  };
  return `
    <circle cx="${x}" cy="${y}" r="${r}" fill="url(#skin)"/>
    <ellipse cx="${x - ex - r * 0.12}" cy="${ey + r * 0.32}" rx="${r * 0.14}" ry="${r * 0.07}" fill="#ff7a7a" opacity=".35" class="n"/>
    <ellipse cx="${x + ex + r * 0.12}" cy="${ey + r * 0.32}" rx="${r * 0.14}" ry="${r * 0.07}" fill="#ff7a7a" opacity=".35" class="n"/>
    <path d="M ${x - r * 0.95} ${y - r * 0.2} A ${r} ${r} 0 0 1 ${x + r * 0.95} ${y - r * 0.2} Q ${x} ${y - r * 0.02} ${x - r * 0.95} ${y - r * 0.2} Z" class="sh"/>
    <path d="M ${x + r * 0.55} ${y + r * 0.55} A ${r} ${r} 0 0 0 ${x + r * 0.97} ${y + r * 0.1} Q ${x + r * 0.85} ${y + r * 0.55} ${x + r * 0.2} ${y + r * 0.88} Z" class="sh"/>
    <path d="M ${x + look + r * 0.02} ${y + r * 0.3} q ${r * 0.05} ${r * 0.05} 0 ${r * 0.08}" fill="none" class="thin" style="stroke:#b5715a"/>
    ${eye(x - ex)}${eye(x + ex)}
    <path d="M ${x - ex - r * 0.15 + look} ${ey - r * 0.3} Q ${x - ex + look} ${ey - r * 0.38} ${x - ex + r * 0.14 + look} ${ey - r * 0.3}" fill="none" class="thin"/>
    <path d="M ${x + ex - r * 0.14 + look} ${ey - r * 0.3} Q ${x + ex + look} ${ey - r * 0.38} ${x + ex + r * 0.15 + look} ${ey - r * 0.3}" fill="none" class="thin"/>
    ${mouths[mouth]}`;
}

export function star(cx, cy, r, points = 5, inner = 0.45, fill = 'url(#gold)', cls = 'thin') {
  const pts = [];
  for (let i = 0; i < points * 2; i++) {
    const a = (Math.PI * i) / points - Math.PI / 2;
    const rr = i % 2 ? r * inner : r;
    pts.push(`${(cx + rr * Math.cos(a)).toFixed(1)},${(cy + rr * Math.sin(a)).toFixed(1)}`);
  }
  return `<polygon points="${pts.join(' ')}" fill="${fill}" class="${cls}"/>`;
}
